// Unicode text put on the clipboard for the program to type.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace inputtest {

inline bool PutOnClipboard(HWND owner, const std::wstring &text)
{
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool put = false;
    if (block) {
        memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(block);
        put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!put)
            GlobalFree(block);
    }
    CloseClipboard();
    return put;
}

}  // namespace inputtest
