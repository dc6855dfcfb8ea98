// The download run: read the image, open the interface, erase, program, verify, end, close.
#include "firmware.h"

#include <vector>

namespace {

// Erase and end carry no data; their length field is 2 by the boot loader's convention.
constexpr uint8_t kControlLength = 2;

bool SendControl(const IapLink &link, const IapLog &log, uint8_t command)
{
    uint8_t packet[kIapHeaderSize];
    // Only the header goes out; length holds the size BuildIapPacket returned and is passed by
    // pointer.
    uint32_t length = BuildIapPacket(packet, command, kControlLength, 0, nullptr);
    return SendIapPacket(link, log, packet, &length);
}

bool Erase(const IapLink &link, const IapLog &log)
{
    if (!SendControl(link, log, McuIAP_ERASE)) {
        LogMessage(log, Msg::EraseSendFailed, 0u, int(kControlLength));
        return false;
    }
    // Preset to 0xFF so that a reply shorter than two bytes still fails; only two zero bytes pass.
    uint8_t reply[kIapReplySize] = {0xFF, 0xFF};
    uint32_t got = 0;
    if (!ReadIapReply(link, log, reply, kIapReplySize, &got)) {
        LogMessage(log, Msg::EraseReadFailed, 0u, int(kControlLength));
        return false;
    }
    if (reply[0] != 0 || reply[1] != 0) {
        LogMessage(log, Msg::EraseFailed, unsigned(reply[0]), unsigned(reply[1]));
        return false;
    }
    return true;
}

// Logs the outcome and returns it unchanged, so one call both logs and tests a step.
bool Step(const IapLog &log, bool done)
{
    LogMessage(log, done ? Msg::StepSucceeded : Msg::StepFailed);
    return done;
}

bool Stopped(const IapLink &link)
{
    // A link without a stop flag, such as OpenDownloadInterface's, is never stopped.
    return link.stop && *link.stop;
}

// Steps 3 to 5; true when the image was programmed and verified.
bool Transfer(const IapLink &link, const IapLog &log, const uint8_t *image, uint32_t length, IapRunState &state)
{
    LogMessage(log, Msg::Step3);
    if (Stopped(link))
        return Step(log, false);
    // Set before the erase command goes out, so an erase that fails or loses its reply still
    // counts as erased when the end packet is decided.
    state.erased = true;
    if (!Step(log, Erase(link, log)))
        return false;
    LogMessage(log, Msg::Step4);
    if (!Step(log, WriteImageBlocks(link, log, McuIAP_PROGRAM, 0, image, length)))
        return false;
    LogMessage(log, Msg::Step5);
    state.verified = Step(log, WriteImageBlocks(link, log, McuIAP_VERIFY, 0, image, length));
    return state.verified;
}

}  // namespace

IapLink OpenDownloadInterface(const DownloadSettings &settings, const IapLog &log)
{
    // The port stays null when no device is chosen or the open fails; callers test the port alone.
    IapLink link = {settings.transport, nullptr};
    if (!settings.deviceSelected) {
        LogMessage(log, Msg::NoDeviceSelected);
        return link;
    }
    link.port = settings.transport->open(settings.deviceName, settings.baud);
    LogMessage(log, link.port ? Msg::OpenDone : Msg::OpenFailed, settings.deviceName);
    return link;
}

bool RunIapDownload(const DownloadSettings &settings, const IapLog &log, IapRunState *state)
{
    IapRunState ignored;
    // A null state goes to a local, so the body never checks for it; either is reset first.
    IapRunState &run = state ? *state : ignored;
    run = IapRunState();
    const bool usb = settings.transport->kind == IapInterface::Usb;
    LogMessage(log, usb ? Msg::BeginUsb : Msg::BeginSerial);
    LogMessage(log, Msg::Step1);
    std::vector<uint8_t> image(kImageCapacity, 0x00);
    // In: the buffer's capacity; after a successful load it holds the image length that is logged
    // and programmed.
    uint32_t length = kImageCapacity;
    IapLink link = {settings.transport, nullptr, settings.stop};
    bool succeeded = false;
    if (!LoadFirmwareImage(settings.filePath, log, image.data(), &length, settings.createMissingFile)) {
        LogMessage(log, Msg::Step1Failed);
    } else {
        LogMessage(log, Msg::Step1Done, int(length));
        LogMessage(log, Msg::Step2);
        // Only the port is taken, so link keeps settings.stop.
        link.port = OpenDownloadInterface(settings, log).port;
        if (link.port != nullptr)
            succeeded = Transfer(link, log, image.data(), length, run);
    }
    // The end packet goes out whatever happened, so the device leaves IAP mode if it can;
    // but a stopped run keeps an erased, incomplete flash in the boot loader.
    run.stopped = Stopped(link);
    LogMessage(log, Msg::Step6);
    bool ended = false;
    // Stopped before step 3, erased is false and the end goes out; stopped during programming,
    // erased is true and verified false, so no end is sent and step 6 logs failure.
    if (!run.stopped || !run.erased || run.verified) {
        ended = SendControl(link, log, McuIAP_END);
        if (!ended)
            LogMessage(log, Msg::EndSendFailed);
    }
    Step(log, ended);
    LogMessage(log, Msg::Step7);
    if (link.port != nullptr) {
        settings.transport->close(link.port);
        LogMessage(log, Msg::Closed);
    }
    // succeeded is true only when Transfer verified the image; a failed end packet does not change
    // it.
    LogMessage(log, succeeded ? Msg::AllDone : Msg::RunFailed);
    return succeeded;
}
