#include "host/common/batch_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

bool ParseWholeInt(const char* text, long long low, long long high, int32_t* value) {
    char* end;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool ParseRect(const char* text, int32_t rect[4]) {
    char copy[96];
    if (std::strlen(text) >= sizeof copy) return false;
    std::strcpy(copy, text);
    char* part = copy;
    for (int i = 0; i < 4; ++i) {
        char* comma = std::strchr(part, ',');
        if ((i < 3) != (comma != nullptr)) return false;
        if (comma) *comma = '\0';
        if (!ParseWholeInt(part, INT32_MIN, INT32_MAX, &rect[i])) return false;
        part = comma ? comma + 1 : part;
    }
    return true;
}

const PictureType* WritableTypeNamed(const std::string& name) {
    size_t count;
    const PictureType* types = WritablePictureTypes(&count);
    for (size_t i = 0; i < count; ++i)
        if (name == types[i].extension) return &types[i];
    return nullptr;
}

std::string WritableTypeList() {
    size_t count;
    const PictureType* types = WritablePictureTypes(&count);
    std::string list;
    for (size_t i = 0; i < count; ++i) list += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + types[i].extension;
    return list;
}

std::string WritableTypeAlternatives() {
    size_t count;
    const PictureType* types = WritablePictureTypes(&count);
    std::string list;
    for (size_t i = 0; i < count; ++i) list += std::string(i == 0 ? "" : "|") + types[i].extension;
    return list;
}

std::string OutputName(const std::string& input, const PictureType* type) {
    const size_t slash = input.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    if (!type && CanWritePictureFormat(WritableFormatForPath(name.c_str()))) return name;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + "." + (type ? type->extension : WritableTypeNamed("png")->extension);
}

bool PictureRect(const int32_t* given, const ImageBlock& block, int32_t rect[4], std::string* error) {
    return PictureRectOfSize(given, block.image()->width, block.image()->height, rect, error);
}

bool PictureRectOfSize(const int32_t* given, int32_t width, int32_t height, int32_t rect[4], std::string* error) {
    if (!given) {
        rect[0] = 0, rect[1] = 0, rect[2] = width - 1, rect[3] = height - 1;
        return true;
    }
    std::memcpy(rect, given, 4 * sizeof(int32_t));
    if (rect[0] >= 0 && rect[1] >= 0 && rect[0] <= rect[2] && rect[1] <= rect[3] && rect[2] < width && rect[3] < height)
        return true;
    char message[160];
    std::snprintf(message, sizeof message, "the rectangle %d,%d,%d,%d is not inside the %dx%d picture", rect[0],
                  rect[1], rect[2], rect[3], width, height);
    *error = message;
    return false;
}

namespace {

// Which input an output is, if any: the same name, or for an output that
// exists already the same file by another name. The inputs' identities are
// taken only once some output exists, as a fresh output folder needs none
// of them.
struct InputFiles {
    const std::vector<const char*>* names;
    std::map<std::string, const char*> byName;
    std::map<FileIdentity, const char*> byIdentity;
    bool identified = false;
};

const char* InputAt(const FileNaming& naming, InputFiles* inputs, const std::string& output, FileIdentity* identity,
                    bool* exists) {
    auto named = inputs->byName.find(naming.key(output));
    *exists = naming.identify(output.c_str(), identity);
    if (named != inputs->byName.end()) return named->second;
    if (!*exists) return nullptr;
    if (!inputs->identified) {
        inputs->identified = true;
        for (const char* input : *inputs->names) {
            FileIdentity inputIdentity;
            if (naming.identify(input, &inputIdentity)) inputs->byIdentity.emplace(inputIdentity, input);
        }
    }
    auto same = inputs->byIdentity.find(*identity);
    return same == inputs->byIdentity.end() ? nullptr : same->second;
}

}  // namespace

bool PlanPictures(const std::vector<const char*>& files, const char* outDir, const PictureType* outType,
                  const FileNaming& naming, std::vector<PictureJob>* jobs, std::string* error) {
    FileIdentity identity;
    bool exists;
    if (!outDir) {
        const std::vector<const char*> input = {files[0]};
        InputFiles inputs{&input, {{naming.key(files[0]), files[0]}}, {}, false};
        const PictureJob job = {files[0], files[1]};
        if (InputAt(naming, &inputs, job.output, &identity, &exists)) {
            *error = "OUT " + job.output + " must not be the input file " + job.input + "; choose another OUT";
            return false;
        }
        if (!CanWritePictureFormat(WritableFormatForPath(job.output.c_str()))) {
            *error = "OUT must end in " + std::string(WritableExtensionsText()) + ": " + job.output;
            return false;
        }
        jobs->push_back(job);
        return true;
    }
    std::string folder = outDir;
    // Joined as the folder was typed, so that messages name the outputs so.
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += slashes ? '/' : naming.separator;
    InputFiles inputs{&files, {}, {}, false};
    for (const char* input : files) inputs.byName.emplace(naming.key(input), input);
    std::map<std::string, const char*> outputs;
    std::map<FileIdentity, const char*> existingOutputs;
    for (const char* input : files) {
        const PictureJob job = {input, folder + OutputName(input, outType)};
        if (const char* over = InputAt(naming, &inputs, job.output, &identity, &exists)) {
            *error = "the result of " + job.input + " would be written over the input " + over + " (as " + job.output +
                     "); choose another --out-dir or --out-format";
            return false;
        }
        auto taken = outputs.emplace(naming.key(job.output), input);
        const char* first = taken.second ? nullptr : taken.first->second;
        if (!first && exists) {
            auto same = existingOutputs.emplace(identity, input);
            if (!same.second) first = same.first->second;
        }
        if (first) {
            *error = "two pictures would be written to " + job.output + ": " + first + " and " + input;
            return false;
        }
        jobs->push_back(job);
    }
    return true;
}
