// Edit > Copy, Cut, Paste and Paste as New Picture through the clipboard, in
// the formats other programs give and take: a device-independent bitmap with
// an alpha mask (CF_DIBV5), the plain one (CF_DIB) and PNG (the registered
// "PNG" format). A paste floats over the picture as the selection until it
// is placed, and is then one undo step.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/common/dib.h"
#include "host/common/image_edit.h"
#include "host/common/picture_codecs.h"
#include "host/hostapp/app_state.h"

namespace {

UINT PngFormat() {
    static const UINT format = RegisterClipboardFormatA("PNG");
    return format;
}

// Another program may hold the clipboard open for a moment.
bool OpenTheClipboard() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(g_app.main)) return true;
        Sleep(20);
    }
    return false;
}

bool PutBytes(UINT format, const std::vector<uint8_t>& bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return false;
    void* at = GlobalLock(memory);
    if (!at) {
        GlobalFree(memory);
        return false;
    }
    std::memcpy(at, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    if (SetClipboardData(format, memory)) return true;   // the clipboard owns it now
    GlobalFree(memory);
    return false;
}

// The picture on the clipboard in all three formats; false, with a message.
bool PutOnClipboard(const ImageBlock& block, std::string* error) {
    std::vector<uint8_t> withAlpha, plain, png;
    if (!EncodeDib(block.image(), true, &withAlpha, error) || !EncodeDib(block.image(), false, &plain, error) ||
        !EncodePng(block.image(), block.metadata.alpha, 1, &png, error))
        return false;
    // A picture without alpha is opaque, as it is shown and as its PNG says:
    // its fourth bytes, whatever they hold, are not given as alpha.
    if (!block.metadata.alpha)
        for (size_t at = kDibAlphaHeaderBytes + kFourth; at < withAlpha.size(); at += kBytesPerPixel) withAlpha[at] = 255;
    if (!OpenTheClipboard()) return Fail(error, "another program holds the clipboard");
    EmptyClipboard();
    const bool put = PutBytes(CF_DIBV5, withAlpha) && PutBytes(CF_DIB, plain) && PutBytes(PngFormat(), png);
    CloseClipboard();
    return put || Fail(error, "the clipboard took no copy (memory is short)");
}

// The clipboard's picture, PNG first (it keeps alpha surely), then the
// bitmaps: a format that does not read (another program's broken PNG, a
// bitmap the system could not make) gives way to the next. False, with the
// reason the first format that could be taken gave, when it holds none that
// can be read.
bool TakeFromClipboard(ImageBlock* block, std::string* error) {
    const UINT formats[] = {PngFormat(), CF_DIBV5, CF_DIB};
    bool any = false;
    for (UINT each : formats) any = any || IsClipboardFormatAvailable(each);
    if (!any) return Fail(error, "the clipboard holds no picture");
    if (!OpenTheClipboard()) return Fail(error, "another program holds the clipboard");
    bool read = false, explained = false;
    std::string failure = "the clipboard's picture could not be read";
    for (UINT format : formats) {
        if (read || !IsClipboardFormatAvailable(format)) continue;
        HANDLE data = GetClipboardData(format);
        const void* at = data ? GlobalLock(data) : nullptr;
        if (!at) continue;
        std::string why;
        const uint8_t* bytes = static_cast<const uint8_t*>(at);
        const size_t size = GlobalSize(data);
        read = format == PngFormat() ? DecodePng(bytes, size, block, &why) : DecodeDib(bytes, size, block, &why);
        GlobalUnlock(data);
        if (!read && !explained) failure = why, explained = true;
    }
    CloseClipboard();
    return read || Fail(error, failure);
}

// The part Copy and Cut take: the selection, or the whole picture.
bool CopyTaken(ImageBlock* part, std::string* error) {
    const Selection taken = JobRectangle(g_app.document);
    if (!CropImageBlock(g_app.document.block, taken.left, taken.top, taken.right, taken.bottom, part, error))
        return false;
    part->metadata.alpha = g_app.document.block.metadata.alpha;
    return PutOnClipboard(*part, error);
}

// Writes the pasted picture into the picture at its place, clipped to it.
void WritePasted(const ImageBlock& pasted, const Selection& at, ImageBlock* into) {
    const ImageBuffer* from = pasted.image();
    ImageBuffer* to = into->image();
    for (int32_t y = 0; y < from->height && at.top + y < to->height; ++y) {
        const int32_t width = std::min(from->width, to->width - at.left);
        if (width <= 0) return;
        std::memcpy(ImagePixel(to, at.left, StorageRow(to, at.top + y)), ImagePixel(from, 0, StorageRow(from, y)),
                    size_t(width) * kBytesPerPixel);
    }
}

}  // namespace

bool IsPasting() { return !g_app.pasted.bytes.empty(); }

void DropPaste() {
    if (!IsPasting()) return;
    ImageBlock().bytes.swap(g_app.pasted.bytes);
    SetSelection(g_app.selectionBeforePaste);
    RedrawPicture();
}

bool PlacePaste() {
    if (!IsPasting()) return true;
    Document& document = g_app.document;
    Pieces snapshot;
    if (!BeginEdit(&document, &snapshot)) {
        ReportFailure("There is not enough memory to keep a copy of the picture for Undo, so the paste was not placed.");
        DropPaste();
        return false;
    }
    WritePasted(g_app.pasted, document.selection, &document.block);
    ImageBlock().bytes.swap(g_app.pasted.bytes);
    const unsigned dropped = document.history.dropped;
    const bool kept = EndEdit(&document, std::move(snapshot), g_app.selectionBeforePaste, "Paste");
    ShowDocument();
    SetMessage("Paste placed");
    if (!kept) ReportFailure("There was not enough memory to keep Paste for Undo, so it cannot be undone.");
    ReportDroppedSteps(dropped);
    return true;
}

void CommandCopy() {
    if (!HasPicture(g_app.document)) return;
    ImageBlock part;
    std::string error;
    if (!CopyTaken(&part, &error)) {
        ReportFailure("Cannot copy: " + error + ".");
        return;
    }
    SetMessage(Format("Copied %d x %d", part.image()->width, part.image()->height));
}

// Cut: Copy, then what was taken becomes transparent where the picture has
// alpha, else white; one undo step.
void CommandCut() {
    Document& document = g_app.document;
    if (!HasPicture(document)) return;
    StopDrag();
    ImageBlock part;
    std::string error;
    if (!CopyTaken(&part, &error)) {
        ReportFailure("Cannot cut: " + error + ".");
        return;
    }
    Pieces snapshot;
    if (!BeginEdit(&document, &snapshot)) {
        ReportFailure("There is not enough memory to keep a copy of the picture for Undo, so the cut part stays; it "
                      "is on the clipboard.");
        return;
    }
    const Selection taken = JobRectangle(document);
    const uint8_t fill[4] = {255, 255, 255, static_cast<uint8_t>(document.block.metadata.alpha ? 0 : 255)};
    const uint8_t clear[4] = {0, 0, 0, 0};
    ImageBuffer* image = document.block.image();
    for (int32_t y = taken.top; y <= taken.bottom; ++y)
        for (int32_t x = taken.left; x <= taken.right; ++x)
            std::memcpy(ImagePixel(image, x, StorageRow(image, y)), document.block.metadata.alpha ? clear : fill, 4);
    const unsigned dropped = document.history.dropped;
    const bool kept = EndEdit(&document, std::move(snapshot), document.selection, "Cut");
    ShowDocument();
    SetMessage(Format("Cut %d x %d", part.image()->width, part.image()->height));
    if (!kept) ReportFailure("There was not enough memory to keep Cut for Undo, so it cannot be undone.");
    ReportDroppedSteps(dropped);
}

// Paste: the clipboard's picture floats as the selection, at the top-left
// of what the view shows, until it is placed; a picture larger than this
// one is cut to its size (Paste as New Picture takes it whole).
void CommandPaste() {
    Document& document = g_app.document;
    if (!HasPicture(document)) {
        CommandPasteAsNew();
        return;
    }
    StopDrag();
    ImageBlock pasted;
    std::string error;
    if (!TakeFromClipboard(&pasted, &error)) {
        ReportFailure("Cannot paste: " + error + ".");
        return;
    }
    const int32_t width = std::min(pasted.image()->width, PictureWidth(document));
    const int32_t height = std::min(pasted.image()->height, PictureHeight(document));
    const bool cut = width < pasted.image()->width || height < pasted.image()->height;
    if (cut) {
        ImageBlock part;
        if (!CropImageBlock(pasted, 0, 0, width - 1, height - 1, &part, &error)) {
            ReportFailure("Cannot paste: " + error + ".");
            return;
        }
        part.metadata = pasted.metadata;
        pasted = std::move(part);
    }
    int32_t left = 0, top = 0;
    VisibleTopLeft(&left, &top);
    left = std::min(left, PictureWidth(document) - width);
    top = std::min(top, PictureHeight(document) - height);
    g_app.selectionBeforePaste = document.selection;
    g_app.pasted = std::move(pasted);
    SetSelection(Selection{true, left, top, left + width - 1, top + height - 1});
    RedrawPicture();
    SetMessage(Format("Pasted %d x %d%s: drag it into place, then press Enter or click beside it", width, height,
                      cut ? ", cut to the picture's size" : ""));
}

void CommandPasteAsNew() {
    ImageBlock pasted;
    std::string error;
    if (!TakeFromClipboard(&pasted, &error)) {
        ReportFailure("Cannot paste: " + error + ".");
        return;
    }
    if (!MayClosePicture()) return;
    const int32_t width = pasted.image()->width, height = pasted.image()->height;
    TakePicture(std::move(pasted), PictureFormat::kUnknown, "");
    MarkUnsaved(&g_app.document);   // nothing on disk holds it yet
    ShowTitle();
    SetMessage(Format("Pasted as a new picture, %d x %d", width, height));
}

bool CanPaste() {
    return IsClipboardFormatAvailable(PngFormat()) || IsClipboardFormatAvailable(CF_DIBV5) ||
           IsClipboardFormatAvailable(CF_DIB);
}
