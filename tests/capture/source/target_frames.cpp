// The simulated target in the source's frames, when the program that loaded the source holds one.
#include "source_filter.h"
#include "target_picture.h"
#include "target_view.h"

namespace {

// Null when the lookup of kTargetViewExport with a null module yields no function, or when that
// function returns no view; both callers then fall back to the default rate or the pattern.
const simtarget::TargetView *ProgramsTargetView()
{
    auto view = hv::SystemFunction<const simtarget::TargetView *(*)()>(nullptr, kTargetViewExport);
    return view ? view() : nullptr;
}

}  // namespace

REFERENCE_TIME DefaultFrameInterval()
{
    const simtarget::TargetView *view = ProgramsTargetView();
    return view ? view->frameInterval : kDefaultFrameInterval;
}

void DrawFrame(const SourceFormat &format, uint32_t frame, REFERENCE_TIME captureTime, BYTE *image)
{
    // The view is looked up again for each frame, so a target the program shows later is drawn
    // from the next frame on.
    const simtarget::TargetView *view = ProgramsTargetView();
    if (!view) {
        DrawPattern(format, frame, image);
        return;
    }
    simtarget::Screen screen;
    view->captured(&screen);
    simtarget::Picture picture;
    picture.width = format.width;
    picture.height = format.height;
    // Capture time goes from 100 ns units to whole milliseconds, e.g. 333333 becomes 33.
    simtarget::DrawScreen(screen, frame, uint32_t(captureTime / 10000), picture);
    DrawPicture(format, picture.bgr.data(), image);
}
