// Soften: no settings and no dialog; the command runs at once.
#include "filters/soften/soften.h"
#include "frame/plugin.h"

namespace {
void RunSoften(const ImageJob* job) { SoftenBitmap(job->image, job->left, job->top, job->right, job->bottom); }
}  // namespace

const PluginDescriptor kPlugin = {.menuLabel = "Soften", .runFilter = RunSoften};
