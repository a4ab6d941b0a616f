// picture.h's files on Linux, for the native command: the formats' own
// codecs only (the Windows hosts fall back on the system's Imaging
// Component for the few BMP kinds the own codec leaves to it), the file
// read through a mapping; and JPEG to JPEG in strips.
#include "host/common/picture_posix.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/common/picture_codecs.h"

bool DecodePicture(const uint8_t* data, size_t size, ImageBlock* block, PictureFormat* format, std::string* error) {
    block->bytes.clear();
    PictureHeader header;
    const bool known = ReadPictureHeader(data, size, &header, error);
    if (format) *format = header.format;
    // A file of a format the hosts read is read or refused by its own codec;
    // any other is not a picture file here.
    return known && DecodeKnownPicture(data, size, header, block, error);
}

bool MapPictureFile(const char* path, MappedFile* file, std::string* error) {
    std::string reason;
    switch (MapWholeFile(path, size_t{1} << 30, file, &reason)) {
    case MapResult::kOk: return true;
    case MapResult::kMissing: return Fail(error, "there is no such file");
    case MapResult::kUnreadable: return Fail(error, "the file cannot be read: " + reason);
    case MapResult::kTooLarge:
        return Fail(error, "the file is larger than 1 GB or there is not enough memory to read it");
    }
    return Fail(error, "the file cannot be read");
}

// The mapping needs no room of its own: `memory` is not used.
bool ReadPictureFile(const char* path, ImageBlock* block, PictureFormat* format, std::string* error,
                     PictureFileMemory*) {
    block->bytes.clear();
    if (format) *format = PictureFormat::kUnknown;
    MappedFile file;
    if (!MapPictureFile(path, &file, error)) return false;
    return DecodePicture(file.data, file.size, block, format, error);
}

namespace {

// The strips between the decoding thread and the encoding one: a ring of
// kInFlight strips, strip s in slot s % kInFlight, handed over by counts.
constexpr int64_t kInFlight = 4;

struct StripRing {
    std::mutex lock;
    std::condition_variable changed;
    int64_t decoded = 0, encoded = 0;   // strips done by each side
    bool readEnded = false;             // the decoding side stopped early
    bool writeFailed = false;
};

bool AppendToOutput(void* context, const uint8_t* bytes, size_t size) {
    std::string reason;
    return AppendToAtomicFile(static_cast<AtomicFile*>(context), bytes, size, &reason);
}

// The encoding side: each strip once it is decoded, then the JPEG's end.
bool EncodeStrips(JpegWriting* writing, StripRing* ring, const std::vector<uint8_t*>& rows, int32_t height,
                  int32_t stripRows, int64_t strips) {
    std::string error;
    for (int64_t s = 0; s < strips; ++s) {
        {
            std::unique_lock<std::mutex> hold(ring->lock);
            ring->changed.wait(hold, [&] { return ring->decoded > s || ring->readEnded; });
            if (ring->decoded <= s) return false;
        }
        const int32_t top = static_cast<int32_t>(s * stripRows);
        const int32_t count = std::min(stripRows, height - top);
        if (!WriteJpegRows(writing, rows.data() + (s % kInFlight) * stripRows, count, &error)) return false;
        std::lock_guard<std::mutex> hold(ring->lock);
        ring->encoded = s + 1;
        ring->changed.notify_all();
    }
    return FinishJpegWriting(writing, &error);
}

}  // namespace

StripsOutcome RewriteJpegInStrips(const uint8_t* data, size_t size, const char* path, const JpegStrips& strips,
                                  int32_t* width, int32_t* height, std::string* error) {
    PictureMetadata metadata;
    JpegReading* reading = StartJpegReading(data, size, width, height, &metadata, error);
    if (!reading) return StripsOutcome::kInputFailed;
    // Some 256 kB a strip, in whole groups of 16 rows (what the decoder
    // makes at once for 4:2:0), so that a strip stays in the caches from
    // its decoding to its encoding.
    const int64_t rowBytes = int64_t{*width} * 4;
    int32_t stripRows = strips.stripRows;
    if (stripRows <= 0) stripRows = static_cast<int32_t>(std::max<int64_t>(1, ((256 << 10) / rowBytes + 15) / 16) * 16);
    stripRows = std::min(stripRows, *height);
    const int64_t count = (*height + stripRows - 1) / stripRows;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes * stripRows * kInFlight)));
    std::vector<uint8_t*> rows;
    AtomicFile output;
    std::string reason;
    JpegWriting* writing = nullptr;
    if (pixels) {
        try {
            rows.resize(static_cast<size_t>(stripRows * kInFlight));
        } catch (const std::exception&) {
            rows.clear();
        }
    }
    if (!pixels || rows.empty() || !BeginAtomicFile(path, &output, &reason)) {
        EndJpegReading(reading);
        std::free(pixels);
        return StripsOutcome::kNotWritten;
    }
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = pixels + rowBytes * static_cast<int64_t>(r);
    writing = StartJpegWriting(*width, *height, strips.quality, &metadata, {&output, AppendToOutput}, &reason);

    StripRing ring;
    bool written = false;
    std::thread encoder;
    if (writing)
        encoder = std::thread([&] {
            written = EncodeStrips(writing, &ring, rows, *height, stripRows, count);
            std::lock_guard<std::mutex> hold(ring.lock);
            ring.writeFailed = !written;
            ring.changed.notify_all();
        });
    StripsOutcome outcome = writing ? StripsOutcome::kWritten : StripsOutcome::kNotWritten;
    for (int64_t s = 0; s < count && outcome == StripsOutcome::kWritten; ++s) {
        {
            std::unique_lock<std::mutex> hold(ring.lock);
            ring.changed.wait(hold, [&] { return s - ring.encoded < kInFlight || ring.writeFailed; });
            if (ring.writeFailed) {
                outcome = StripsOutcome::kNotWritten;
                break;
            }
        }
        if (strips.stop && strips.stop->load()) {
            outcome = StripsOutcome::kStopped;
            break;
        }
        const int32_t top = static_cast<int32_t>(s * stripRows);
        const int32_t strip = std::min(stripRows, *height - top);
        uint8_t* const* slot = rows.data() + (s % kInFlight) * stripRows;
        if (!ReadJpegRows(reading, slot, strip, error)) outcome = StripsOutcome::kInputFailed;
        else if (strips.work && !strips.work(strips.context, slot[0], *width, strip, top, rowBytes))
            outcome = StripsOutcome::kNotWritten;
        else {
            std::lock_guard<std::mutex> hold(ring.lock);
            ring.decoded = s + 1;
            ring.changed.notify_all();
        }
    }
    if (outcome == StripsOutcome::kWritten && !FinishJpegReading(reading, error))
        outcome = StripsOutcome::kInputFailed;
    {
        std::lock_guard<std::mutex> hold(ring.lock);
        ring.readEnded = true;
        ring.changed.notify_all();
    }
    if (encoder.joinable()) encoder.join();
    EndJpegReading(reading);
    EndJpegWriting(writing);
    std::free(pixels);
    if (outcome == StripsOutcome::kWritten && !written) outcome = StripsOutcome::kNotWritten;
    if (outcome == StripsOutcome::kWritten && !CommitAtomicFile(&output, &reason)) outcome = StripsOutcome::kNotWritten;
    if (outcome != StripsOutcome::kWritten) AbandonAtomicFile(&output);
    return outcome;
}
