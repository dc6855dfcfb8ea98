// The tool's texts: every message in both languages, the Chinese ones valid code page 936 with the
// English ones' placeholders, and lines formatted and cut.
#include "firmware.h"
#include "sim_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// Whether text is valid code page 936 (GBK), as the platform's own converter judges it.
bool IsGbk(const std::string &text)
{
    if (text.empty())
        return true;
#ifdef _WIN32
    return MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
#else
    iconv_t converter = iconv_open("UTF-8", "GBK");
    if (converter == iconv_t(-1))
        return false;
    std::string in = text;
    std::string out(text.size() * 4, '\0');
    char *from = &in[0], *to = &out[0];
    size_t fromLeft = in.size(), toLeft = out.size();
    bool converted = iconv(converter, &from, &fromLeft, &to, &toLeft) != size_t(-1) && fromLeft == 0;
    iconv_close(converter);
    return converted;
#endif
}

// The conversions of a printf format in order ("%s", "%-5d", ...), "%%" left out.
std::vector<std::string> Placeholders(const std::string &format)
{
    std::vector<std::string> found;
    for (size_t i = format.find('%'); i != std::string::npos; i = format.find('%', i)) {
        size_t end = format.find_first_of("diouxXeEfgGcspn%", i + 1);
        if (end == std::string::npos)
            end = format.size() - 1;
        if (format[end] != '%' || end != i + 1)
            found.push_back(format.substr(i, end + 1 - i));
        i = end + 1;
    }
    return found;
}

TEST(MessageText, TheJudgesSeeFaults)
{
    EXPECT_TRUE(IsGbk("\xd6\xd0\xce\xc4"));
    EXPECT_FALSE(IsGbk("\xd6\xd0\xce"));    // a character cut in half
    EXPECT_FALSE(IsGbk("\xd6\x20\xce\xc4"));  // a lead byte before a blank
    EXPECT_EQ((std::vector<std::string>{"%s", "%-5d", "%X"}), Placeholders("%s:%%%-5d.[%X]"));
}

TEST(MessageText, EveryMessageHasBothLanguagesWithTheSamePlaceholders)
{
    for (int i = 0; i < int(Msg::Count); ++i) {
        const char *english = MessageText(Msg(i), false);
        const char *chinese = MessageText(Msg(i), true);
        ASSERT_NE(nullptr, english) << i;
        ASSERT_NE(nullptr, chinese) << i;
        EXPECT_NE('\0', english[0]) << i;
        EXPECT_NE('\0', chinese[0]) << i;
        EXPECT_TRUE(IsGbk(chinese)) << i;
        EXPECT_EQ(Placeholders(english), Placeholders(chinese)) << i << ": " << english;
    }
}

TEST(MessageText, EnglishTextsAreAscii)
{
    for (int i = 0; i < int(Msg::Count); ++i) {
        std::string text = MessageText(Msg(i), false);
        bool ascii = true;
        for (unsigned char ch : text)
            ascii = ascii && ch < 0x80;
        // The language list names Chinese in Chinese in both languages.
        EXPECT_TRUE(ascii || Msg(i) == Msg::LanguageChinese) << i << ": " << text;
    }
}

TEST(LogMessage, FormatsArgumentsAndEndsTheLine)
{
    fwtest::CapturedLog captured;
    LogMessage(captured.log(), Msg::BlockNotSent, 65580u, 60);
    LogMessage(captured.log(), Msg::BlockStatus, 1u, 0u);
    LogMessage(captured.log(), Msg::OpenFailed, "%s%n%d");
    ASSERT_EQ(captured.lines.size(), 3u);
    EXPECT_EQ(captured.lines[0], "    Failed to send cmd.[1002C>60B]\r\n");
    EXPECT_EQ(captured.lines[1], "  Error :Status code[1.0]\r\n");
    // Outside text is an argument, never a format.
    EXPECT_EQ(captured.lines[2], "    Failed to open %s%n%d\r\n");
}

TEST(LogMessage, LongTextIsCutAndStillEndsTheLine)
{
    fwtest::CapturedLog captured;
    std::string path(20000, 'p');
    LogMessage(captured.log(), Msg::CantOpenFile, path.c_str());
    ASSERT_EQ(captured.lines.size(), 1u);
    const std::string &line = captured.lines[0];
    EXPECT_EQ(line.size(), kLogFormatSize - 1);
    EXPECT_EQ(line.substr(line.size() - 3), "p\r\n");
}

}  // namespace
