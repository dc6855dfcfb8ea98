// The simulated target behind this program's simulated TEV, exported for the test source.
#include "target_link.h"
#include "target_view.h"
#include "tev_sim.h"

#include <windows.h>

#include <atomic>

namespace {

// Never destroyed: the source's streaming threads may read it until the process ends.
simtarget::Model &TheModel()
{
    static simtarget::Model *model = new simtarget::Model();
    return *model;
}

void Captured(simtarget::Screen *screen)
{
    *screen = TheModel().Captured(simtarget::Now());
}

simtarget::TargetView g_view = {0, Captured};
std::atomic<bool> g_attached{false};

}  // namespace

extern "C" __declspec(dllexport) const simtarget::TargetView *VistrelSimTargetView()
{
    return g_attached ? &g_view : nullptr;
}

namespace simtarget {

void Attach(const Settings &settings, int64_t frameInterval)
{
    TheModel().Reset(settings);
    g_view.frameInterval = frameInterval;
    g_attached = true;
    tevsim::state().observer = [](const tevsim::Bytes &packet) {
        TheModel().Take(packet.data(), packet.size(), Now());
    };
}

}  // namespace simtarget
