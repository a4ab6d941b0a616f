#include "host/hostapp/core/undo_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The step files by UTF-8 name: on Windows through the wide C runtime, so
// that a temporary folder under a name outside the ANSI code page works.
#ifdef _WIN32
std::wstring Wide(const std::string& path) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
    return wide;
}
FILE* OpenStepFile(const std::string& path, bool write) { return _wfopen(Wide(path).c_str(), write ? L"wb" : L"rb"); }
void RemoveStepFile(const std::string& path) { _wremove(Wide(path).c_str()); }
#else
FILE* OpenStepFile(const std::string& path, bool write) { return std::fopen(path.c_str(), write ? "wb" : "rb"); }
void RemoveStepFile(const std::string& path) { std::remove(path.c_str()); }
#endif

// Why a step file could not be written, from the C runtime's error.
std::string WriteFailure(int error) {
    switch (error) {
    case ENOSPC: return "the disk is full";
    case ENOENT: return "the folder is gone";
    case EACCES: return "access denied";
    case ENOMEM: return "out of memory";
    default: return std::strerror(error);
    }
}

size_t RowsPerPiece(size_t rowBytes) { return std::max<size_t>(1, kPieceBytes / std::max<size_t>(rowBytes, 1)); }

// Rows of rowBytes each, `rows` of them, laid into pieces of whole rows.
bool MakePieces(size_t rowBytes, size_t rows, Pieces* pieces) {
    try {
        Pieces made;
        const size_t perPiece = RowsPerPiece(rowBytes);
        for (size_t row = 0; row < rows; row += perPiece)
            made.emplace_back(std::min(perPiece, rows - row) * rowBytes);
        *pieces = std::move(made);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

uint8_t* PieceRow(Pieces& pieces, size_t rowBytes, size_t row) {
    const size_t perPiece = RowsPerPiece(rowBytes);
    return pieces[row / perPiece].data() + (row % perPiece) * rowBytes;
}
const uint8_t* PieceRow(const Pieces& pieces, size_t rowBytes, size_t row) {
    return PieceRow(const_cast<Pieces&>(pieces), rowBytes, row);
}

// A snapshot is the 52-byte header, then the storage rows in pieces.
const uint8_t* SnapshotRow(const Pieces& snapshot, size_t rowBytes, size_t storageRow) {
    const size_t perPiece = RowsPerPiece(rowBytes);
    return snapshot[1 + storageRow / perPiece].data() + (storageRow % perPiece) * rowBytes;
}

const uint8_t* BlockRow(const ImageBlock& block, size_t storageRow) {
    return ImageRow(block.image(), static_cast<int32_t>(storageRow));
}
uint8_t* BlockRow(ImageBlock& block, size_t storageRow) {
    return ImageRow(block.image(), static_cast<int32_t>(storageRow));
}

// The rectangle's rows (picture rows top to bottom) between the block and pieces.
void CopyRectangle(const UndoStep& step, const ImageBlock& block, Pieces* pieces) {
    const int32_t height = block.image()->height;
    const size_t width = static_cast<size_t>(step.right - step.left + 1) * kBytesPerPixel;
    for (int32_t y = step.top; y <= step.bottom; ++y)
        std::memcpy(PieceRow(*pieces, width, y - step.top), BlockRow(block, height - 1 - y) + step.left * kBytesPerPixel,
                    width);
}
void PasteRectangle(const UndoStep& step, const Pieces& pieces, ImageBlock* block) {
    const int32_t height = block->image()->height;
    const size_t width = static_cast<size_t>(step.right - step.left + 1) * kBytesPerPixel;
    for (int32_t y = step.top; y <= step.bottom; ++y)
        std::memcpy(BlockRow(*block, height - 1 - y) + step.left * kBytesPerPixel,
                    PieceRow(pieces, width, y - step.top), width);
}

// The first byte at which a and b differ, n when none does; 16 bytes a step.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i equal = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(equal)) & 0xFFFFu;
        if (differ) return i + static_cast<size_t>(__builtin_ctz(differ));
    }
#endif
    for (; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// The last byte at which a and b differ, n when none does; from the end.
size_t LastDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = n;
#if defined(__SSE2__)
    for (; i >= 16; i -= 16) {
        const __m128i equal = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i - 16)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 16)));
        const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(equal)) & 0xFFFFu;
        if (differ) return i - 16 + static_cast<size_t>(31 - __builtin_clz(differ));
    }
#endif
    while (i > 0) {
        --i;
        if (a[i] != b[i]) return i;
    }
    return n;
}

// True when the pieces already have the shape MakePieces would give them.
bool PiecesFit(const Pieces& pieces, size_t rowBytes, size_t rows, size_t skip) {
    const size_t perPiece = RowsPerPiece(rowBytes);
    if (pieces.size() != skip + (rows + perPiece - 1) / perPiece) return false;
    for (size_t i = skip, row = 0; i < pieces.size(); ++i, row += perPiece)
        if (pieces[i].size() != std::min(perPiece, rows - row) * rowBytes) return false;
    return true;
}

size_t RectangleRowBytes(const UndoStep& step) { return static_cast<size_t>(step.right - step.left + 1) * kBytesPerPixel; }

void ForgetStep(UndoStep* step) {
    if (!step->file.empty()) RemoveStepFile(step->file);
    step->file.clear();
    step->pieces.clear();
}

bool WriteOut(UndoHistory* history, UndoStep* step, std::string* reason) {
    const std::string path = history->folder + "step" + std::to_string(history->nextFile++) + ".undo";
    errno = 0;
    FILE* file = OpenStepFile(path, true);
    if (!file) {
        *reason = WriteFailure(errno);
        return false;
    }
    bool written = true;
    int error = 0;
    for (const std::vector<uint8_t>& piece : step->pieces) {
        written = written && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
        if (!written && error == 0) error = errno;
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        RemoveStepFile(path);
        *reason = WriteFailure(error ? error : ENOSPC);
        return false;
    }
    step->file = path;
    Pieces().swap(step->pieces);
    return true;
}

// The step's bytes back in memory: one piece for a whole block, rows in
// pieces for a rectangle. The step itself is not changed.
bool ReadBack(const UndoStep& step, Pieces* pieces, std::string* error) {
    try {
        if (step.file.empty()) {
            if (!step.whole) {
                *pieces = step.pieces;
                return true;
            }
            std::vector<uint8_t> joined;
            joined.reserve(step.bytes);
            for (const std::vector<uint8_t>& piece : step.pieces) joined.insert(joined.end(), piece.begin(), piece.end());
            pieces->clear();
            pieces->push_back(std::move(joined));
            return true;
        }
        Pieces read;
        if (step.whole) {
            read.emplace_back(step.bytes);
        } else if (!MakePieces(RectangleRowBytes(step), step.bottom - step.top + 1, &read)) {
            throw std::bad_alloc();
        }
        FILE* file = OpenStepFile(step.file, false);
        if (!file) {
            *error = "the file that kept this step cannot be opened";
            return false;
        }
        bool complete = true;
        for (std::vector<uint8_t>& piece : read)
            complete = complete && std::fread(piece.data(), 1, piece.size(), file) == piece.size();
        std::fclose(file);
        if (!complete) {
            *error = "the file that kept this step is shorter than it was written";
            return false;
        }
        *pieces = std::move(read);
        return true;
    } catch (const std::bad_alloc&) {
        *error = "there is not enough memory";
        return false;
    }
}

// The step furthest from the present that is still in memory and is not
// `skip`: its list and index, undo's oldest first, then redo's furthest.
bool FurthestInMemory(UndoHistory* history, const UndoStep* skip, std::vector<UndoStep>** list, size_t* index) {
    for (std::vector<UndoStep>* candidates : {&history->undo, &history->redo})
        for (size_t i = 0; i < candidates->size(); ++i)
            if ((*candidates)[i].file.empty() && &(*candidates)[i] != skip) {
                *list = candidates;
                *index = i;
                return true;
            }
    return false;
}

// Holds the limits: at most mostSteps undo steps, and in memory at most the
// budget, the steps furthest from the present written out first. The last
// step of `keepList` (the step just made, or the one Undo or Redo just moved)
// is never dropped: when it cannot be written out it stays in memory beyond
// the budget, and older steps make room instead, the furthest first, each
// with every step beyond it (which would no longer fit the pictures). Once a
// write has failed no other is tried.
void HoldLimits(UndoHistory* history, const std::vector<UndoStep>* keepList) {
    while (history->undo.size() > history->mostSteps) {
        ForgetStep(&history->undo.front());
        history->undo.erase(history->undo.begin());
    }
    bool writable = !history->folder.empty();
    std::string cause = "there is no temporary folder to keep them in beyond the memory for Undo";
    const UndoStep* skip = nullptr;   // the kept step, once it could not be written out
    while (HistoryMemory(*history) > history->memoryBudget) {
        std::vector<UndoStep>* list = nullptr;
        size_t index = 0;
        if (!FurthestInMemory(history, skip, &list, &index)) return;
        UndoStep* step = &(*list)[index];
        if (writable) {
            std::string reason;
            if (WriteOut(history, step, &reason)) continue;
            writable = false;
            std::string folder = history->folder;
            if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
            cause = "they could not be written to " + folder + ": " + reason;
        }
        if (list == keepList && index + 1 == list->size()) {
            skip = step;
            continue;
        }
        for (size_t i = 0; i <= index; ++i) ForgetStep(&(*list)[i]);
        list->erase(list->begin(), list->begin() + index + 1);
        history->dropped += static_cast<unsigned>(index + 1);
        history->dropCause = cause;
        if (skip) skip = &keepList->back();   // moved by the erase when in the same list
    }
}

void ClearList(std::vector<UndoStep>* list) {
    for (UndoStep& step : *list) ForgetStep(&step);
    list->clear();
}

// A new step: what could be redone goes, and the limits are held.
bool AddStep(UndoHistory* history, UndoStep&& step) {
    try {
        history->undo.push_back(std::move(step));
    } catch (const std::bad_alloc&) {
        return false;
    }
    ClearList(&history->redo);
    HoldLimits(history, &history->undo);
    return true;
}

}  // namespace

bool TakeSnapshot(const ImageBlock& block, Pieces* snapshot) {
    const ImageBuffer* image = block.image();
    const size_t rowBytes = ImageStride(image);
    // Pieces of the right shape are written over: their pages are touched
    // already, where fresh ones would cost more than the copy itself.
    if (!PiecesFit(*snapshot, rowBytes, image->height, 1) || snapshot->front().size() != kImageHeaderBytes) {
        Pieces made;
        Pieces().swap(*snapshot);   // the old memory goes before the new is taken
        if (!MakePieces(rowBytes, image->height, &made)) return false;
        try {
            made.insert(made.begin(), std::vector<uint8_t>(kImageHeaderBytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        *snapshot = std::move(made);
    }
    std::memcpy(snapshot->front().data(), block.bytes.data(), kImageHeaderBytes);
    const size_t perPiece = RowsPerPiece(rowBytes);
    for (size_t row = 0, piece = 1; row < size_t(image->height); row += perPiece, ++piece)
        std::memcpy((*snapshot)[piece].data(), BlockRow(block, row), (*snapshot)[piece].size());
    return true;
}

bool MakeSpareSnapshot(size_t rowBytes, size_t rows, Pieces* spare) {
    Pieces made;
    if (!MakePieces(rowBytes, rows, &made)) return false;
    try {
        made.insert(made.begin(), std::vector<uint8_t>(kImageHeaderBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    *spare = std::move(made);
    return true;
}

void RestoreSnapshot(const Pieces& snapshot, ImageBlock* block) {
    size_t at = 0;
    for (const std::vector<uint8_t>& piece : snapshot) {
        const size_t count = std::min(piece.size(), block->bytes.size() - at);
        std::memcpy(block->bytes.data() + at, piece.data(), count);
        at += count;
    }
}

bool ChangedRectangle(const Pieces& snapshot, const ImageBlock& block, int32_t* left, int32_t* top, int32_t* right,
                      int32_t* bottom) {
    const ImageBuffer* image = block.image();
    const int32_t width = image->width, height = image->height;
    const size_t rowBytes = ImageStride(image), pixelBytes = size_t(width) * kBytesPerPixel;
    auto rowsDiffer = [&](int32_t row) {
        return FirstDifference(SnapshotRow(snapshot, rowBytes, row), BlockRow(block, row), pixelBytes) < pixelBytes;
    };
    // Storage rows from either end up to the first that differs, then in the
    // rows between, each row's pixels only outside the columns found so far:
    // a small change costs one read of the rest, a whole change a few rows.
    int32_t low = 0, high = height - 1;
    while (low < height && !rowsDiffer(low)) ++low;
    if (low == height) return false;
    while (high > low && !rowsDiffer(high)) --high;
    size_t from = pixelBytes, to = 0;   // bytes: the first and last that differ
    for (int32_t row = low; row <= high; ++row) {
        const uint8_t* was = SnapshotRow(snapshot, rowBytes, row);
        const uint8_t* is = BlockRow(block, row);
        if (from > 0) {
            const size_t first = FirstDifference(was, is, from);
            if (first < from) from = first;
        }
        if (to + 1 < pixelBytes) {
            const size_t skip = to + 1, last = LastDifference(was + skip, is + skip, pixelBytes - skip);
            if (last < pixelBytes - skip) to = skip + last;
        }
    }
    *left = int32_t(from / kBytesPerPixel), *right = int32_t(to / kBytesPerPixel);
    *top = height - 1 - high, *bottom = height - 1 - low;
    return true;
}

bool RecordChange(UndoHistory* history, const ImageBlock& after, Pieces&& before, const Selection& selectionBefore,
                  uint64_t stateBefore, const std::string& what, bool* changed) {
    *changed = true;
    UndoStep step;
    step.what = what;
    step.selection = selectionBefore;
    step.state = stateBefore;
    const ImageBuffer* was = reinterpret_cast<const ImageBuffer*>(before[0].data());
    if (was->width != after.image()->width || was->height != after.image()->height) {
        step.whole = true;
        for (const std::vector<uint8_t>& piece : before) step.bytes += piece.size();
        step.pieces = std::move(before);
    } else {
        if (!ChangedRectangle(before, after, &step.left, &step.top, &step.right, &step.bottom)) {
            *changed = false;
            history->spare = std::move(before);
            return true;
        }
    }
    // A change over most of the picture keeps the copy taken before it as it
    // is: at most twice what a rectangle would hold, and no second copy.
    const int64_t changedArea = int64_t(step.right - step.left + 1) * (step.bottom - step.top + 1);
    if (!step.whole && changedArea * 2 >= int64_t(was->width) * was->height) {
        step.whole = true;
        for (const std::vector<uint8_t>& piece : before) step.bytes += piece.size();
        step.pieces = std::move(before);
    } else if (!step.whole) {
        const size_t rowBytes = RectangleRowBytes(step), rows = step.bottom - step.top + 1;
        if (!MakePieces(rowBytes, rows, &step.pieces)) return false;
        const size_t wholeRow = ImageStride(was);
        for (size_t y = 0; y < rows; ++y)
            std::memcpy(PieceRow(step.pieces, rowBytes, y),
                        SnapshotRow(before, wholeRow, was->height - 1 - (step.top + y)) + step.left * kBytesPerPixel,
                        rowBytes);
        step.bytes = rowBytes * rows;
        history->spare = std::move(before);   // written over by the next snapshot
    }
    return AddStep(history, std::move(step));
}

bool RecordWholeChange(UndoHistory* history, ImageBlock&& before, const Selection& selectionBefore,
                       uint64_t stateBefore, const std::string& what) {
    UndoStep step;
    step.what = what;
    step.selection = selectionBefore;
    step.state = stateBefore;
    step.whole = true;
    step.bytes = before.bytes.size();
    try {
        step.pieces.push_back(std::move(before.bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return AddStep(history, std::move(step));
}

bool ApplyStep(UndoHistory* history, bool undo, ImageBlock* block, Selection* selection, uint64_t* state,
               std::string* error) {
    std::vector<UndoStep>& from = undo ? history->undo : history->redo;
    std::vector<UndoStep>& to = undo ? history->redo : history->undo;
    if (from.empty()) {
        *error = undo ? "there is nothing to undo" : "there is nothing to redo";
        return false;
    }
    try {
        to.reserve(to.size() + 1);
    } catch (const std::bad_alloc&) {
        *error = "there is not enough memory";
        return false;
    }
    UndoStep& step = from.back();
    Pieces current;
    if (!step.whole && !MakePieces(RectangleRowBytes(step), step.bottom - step.top + 1, &current)) {
        *error = "there is not enough memory";
        return false;
    }
    // Pieces in memory are taken over as they are; only a file, or a whole
    // block in several pieces, is read back or joined.
    Pieces kept;
    if (step.file.empty() && (!step.whole || step.pieces.size() == 1)) {
        kept = std::move(step.pieces);
    } else if (!ReadBack(step, &kept, error)) {
        return false;
    }
    if (step.whole) {
        current.push_back(std::move(block->bytes));
        block->bytes = std::move(kept.front());
        step.bytes = current.front().size();
    } else {
        CopyRectangle(step, *block, &current);
        PasteRectangle(step, kept, block);
    }
    ForgetStep(&step);
    step.pieces = std::move(current);
    std::swap(step.selection, *selection);
    std::swap(step.state, *state);
    to.push_back(std::move(step));
    from.pop_back();
    HoldLimits(history, &to);
    return true;
}

void ClearHistory(UndoHistory* history) {
    ClearList(&history->undo);
    ClearList(&history->redo);
}

size_t HistoryMemory(const UndoHistory& history) {
    size_t total = 0;
    for (const std::vector<UndoStep>* list : {&history.undo, &history.redo})
        for (const UndoStep& step : *list)
            if (step.file.empty()) total += step.bytes;
    return total;
}
