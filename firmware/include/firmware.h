// The firmware download core: image loading, IAP packets and the download run, free of window code.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <filesystem>

// Largest image the tool can program (800 KiB); the image buffer is always this big.
constexpr uint32_t kImageCapacity = 819200;

// IAP boot-loader commands, the first byte of every packet.
constexpr uint8_t McuIAP_PROGRAM = 0x80;
constexpr uint8_t McuIAP_ERASE = 0x81;
constexpr uint8_t McuIAP_VERIFY = 0x82;
constexpr uint8_t McuIAP_END = 0x83;

constexpr uint32_t kIapHeaderSize = 4;      // command, length, 16-bit address
constexpr uint32_t kIapBlockSize = 60;      // data bytes per program or verify packet
constexpr uint32_t kIapPacketMax = kIapHeaderSize + kIapBlockSize;
constexpr uint32_t kIapReplySize = 2;       // status bytes after erase, program and verify
constexpr uint8_t kSerialSync[2] = {0x57, 0xAB};
constexpr uint32_t kSerialFrameMax = kIapPacketMax + 3;  // sync bytes and checksum

// Every log text of the tool, each in English and Chinese (code page 936).
enum class Msg {
    // image loading
    CantOpenFile, EmptyFile, HexInvalid, FileTooLarge,
    // download run
    BeginUsb, BeginSerial, Step1, Step1Failed, Step1Done, Step2, NoDeviceSelected, OpenFailed,
    OpenDone, Step3, Step4, Step5, Step6, Step7, Closed, StepSucceeded, StepFailed, AllDone,
    RunFailed, BlockNotSent, BlockStatus, UsbWriteFailed, UsbWriteShort, SerialWriteFailed,
    SerialWriteShort, UsbReadFailed, UsbReadShort, SerialReadFailed, SerialReadShort,
    EraseSendFailed, EraseReadFailed, EraseFailed, EndSendFailed, ReadStatusFailed, LastError,
    // dialog log
    NoDeviceToProgram, NoFileNamed, FileDialogCancelled, UsbDevicesFound, NoUsbDevice,
    PortsFound,
    // dialog texts
    LabelInterface, LabelFile, LabelLanguage, LabelDevices, LabelBaud, ButtonSearch,
    ButtonSelectFile, ButtonProgram, ButtonClear, Caption, InterfaceUsb, InterfaceSerial,
    UsbDeviceEntry, FileDialogTitle, LanguageChinese, LanguageEnglish,
    Count
};

// The text of a message: a printf format with constant arguments only.
const char *MessageText(Msg message, bool chinese);

// Where the run's lines go: one formatted line at a time in UTF-8, ending in "\r\n". The
// Chinese texts are converted from code page 936 before the arguments (paths, port names) go
// in, so that those keep their own encoding.
struct IapLog {
    void (*line)(void *context, const char *text);
    void *context;
    bool chinese;
    // When set, told after each acknowledged program or verify block how far the pass is.
    void (*progress)(void *context, uint8_t command, uint32_t done, uint32_t total) = nullptr;
};

// Formats a message of the table in the log's language and writes it as one line.
void LogMessage(const IapLog &log, Msg message, ...);

// Logs the thread's last system error as "%s:Last Err(%x)%s".
void LogLastError(const IapLog &log, const char *operation);

// Formats a line of the transcript the user sees (the log pane, vistrel-flash's output) into a
// 10240-byte line (cut when longer) ending in "\r\n"; what LogLine does first.
constexpr size_t kLogFormatSize = 10240;
void FormatTranscriptLine(char *line, const char *format, va_list arguments);

// Reads Intel HEX text into image (kImageCapacity bytes, zero-filled by the caller).
// True when the text is valid; imageLength is then the extent of the data.
bool ParseIntelHex(const char *text, size_t textLength, uint8_t *image, uint32_t *imageLength);

// Loads the file at path into image: Intel HEX when the path contains ".HEX" in any case,
// else raw binary. imageLength holds kImageCapacity on entry and the length to program,
// a multiple of 4, on success. Every failure is logged. A missing file is created empty
// unless createMissing is false.
bool LoadFirmwareImage(const std::filesystem::path &path, const IapLog &log, uint8_t *image, uint32_t *imageLength,
                       bool createMissing = true);

enum class IapInterface { Usb, Serial };

// One way of reaching the boot loader: USB payloads as they are, or the framed serial line.
// Every call but open also takes nullptr ("no interface") and then fails as the system
// does for an invalid handle, so that the run's end packet reports its transport failure.
struct IapTransport {
    IapInterface kind;
    // Opens the device or port by name; nullptr when it cannot be opened.
    void *(*open)(const char *name, uint32_t baud);
    // Writes or reads length bytes; false on an error, else the count done.
    bool (*write)(void *port, const uint8_t *bytes, uint32_t length, uint32_t *done);
    bool (*read)(void *port, uint8_t *bytes, uint32_t length, uint32_t *done);
    // Drops whatever is queued both ways (called before each serial write).
    void (*purge)(void *port);
    void (*close)(void *port);
};

// The platform's serial port: termios on POSIX; on Windows a port name such as "COM5" (UTF-8),
// opened as "\\.\COM5". 8N1 at the given baud, with the tool's time-outs. On POSIX only a
// terminal opens, held exclusively (TIOCEXCL and a lock) at one of kSerialBauds, and its
// settings are restored when it is closed.
extern const IapTransport kSerialPortTransport;
constexpr uint32_t kSerialBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// An open interface; port nullptr is "no interface". Once stop is set, no block goes out.
struct IapLink {
    const IapTransport *transport;
    void *port;
    const std::atomic<bool> *stop = nullptr;
};

// Builds a command packet; returns its length (4 + data length).
uint32_t BuildIapPacket(uint8_t *packet, uint8_t command, uint8_t length, uint16_t address,
                        const uint8_t *data);
// Frames a payload for the serial line: 57 AB payload checksum. Returns length + 3.
uint32_t FrameSerialPacket(uint8_t *frame, const uint8_t *payload, uint32_t length);

// Writes one packet in the link's framing; length returns the bytes written.
bool SendIapPacket(const IapLink &link, const IapLog &log, const uint8_t *payload, uint32_t *length);
// Reads exactly wanted reply bytes; got returns the count read.
bool ReadIapReply(const IapLink &link, const IapLog &log, uint8_t *buffer, uint32_t wanted, uint32_t *got);
// Sends the image in 60-byte blocks with command, each acknowledged by 00 00.
bool WriteImageBlocks(const IapLink &link, const IapLog &log, uint8_t command, uint16_t start,
                      const uint8_t *image, uint32_t length);

// What a run takes from its caller when it starts.
struct DownloadSettings {
    const IapTransport *transport;
    bool deviceSelected;
    char deviceName[256];
    uint32_t baud;
    std::filesystem::path filePath;
    bool createMissingFile = true;  // the dialog's rule; the command line only reads
    // Set from elsewhere to stop the run after the packet in flight.
    const std::atomic<bool> *stop = nullptr;
};

// Where a run left the board.
struct IapRunState {
    bool erased = false;    // the erase packet went out: the old firmware may be gone
    bool verified = false;  // the whole image was programmed and verified
    bool stopped = false;   // the run was stopped before its end
};

// Opens the chosen device, logging why not; port nullptr when there is none.
IapLink OpenDownloadInterface(const DownloadSettings &settings, const IapLog &log);

// One download run: read the image, open, erase, program, verify, end, close. True when
// the image was programmed and verified. Every step is logged; nothing is retried. A stopped
// run sends no more blocks, and the end packet only when the flash was not erased yet or the
// image was verified: leaving the boot loader would start an incomplete image. state, when
// given, receives where the board was left.
bool RunIapDownload(const DownloadSettings &settings, const IapLog &log, IapRunState *state = nullptr);
