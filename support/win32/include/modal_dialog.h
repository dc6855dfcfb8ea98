// Dialogs from templates: the dialog's state in a data struct reached through the window's user
// data, its commands dispatched by control id to short functions.
//
// A dialog is three things: its data struct (with a `window` member, set before init runs),
// a DialogProcedures table, and one public entry function that calls RunModalDialog:
//
//     struct AboutData { HWND window; };
//     void Close(AboutData &data, int) { EndDialog(data.window, IDOK); }
//     const hv::DialogCommand<AboutData> kAboutCommands[] = {{IDOK, Close}, {IDCANCEL, Close}};
//     const hv::DialogProcedures<AboutData> kAbout = {nullptr, kAboutCommands, std::size(kAboutCommands), nullptr};
//     INT_PTR RunAbout(HINSTANCE instance, HWND owner)
//     {
//         AboutData data = {};
//         return hv::RunModalDialog(instance, IDD_ABOUT, owner, kAbout, data);
//     }
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

namespace hv {

// One command: the control id, and the function that handles it with the notification code
// (BN_CLICKED, CBN_SELCHANGE, ...).
template <typename Data>
struct DialogCommand {
    int id;
    void (*handle)(Data &data, int code);
};

template <typename Data>
struct DialogProcedures {
    // WM_INITDIALOG, or nullptr; TRUE lets the system focus the first control. It must not
    // destroy the dialog: end it from a command instead.
    BOOL (*init)(Data &data);
    // WM_COMMAND, by the low word of wParam; ids not listed are left to the system.
    const DialogCommand<Data> *commands;
    size_t commandCount;
    // WM_DESTROY, or nullptr.
    void (*destroy)(Data &data);
};

namespace detail {

// What the shared dialog procedure finds in GWLP_USERDATA.
struct DialogBinding {
    void *data;
    const void *procedures;
    bool (*handle)(const DialogBinding &binding, HWND dialog, UINT message, WPARAM wParam, INT_PTR &result);
    // A modeless dialog's: frees its data; the window then frees data and binding when it goes.
    void (*freeData)(void *data);
};

INT_PTR CALLBACK BoundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HWND CreateBoundDialog(HINSTANCE instance, int templateId, HWND owner, DialogBinding *binding);

template <typename Data>
bool HandleDialogMessage(const DialogBinding &binding, HWND dialog, UINT message, WPARAM wParam, INT_PTR &result)
{
    Data &data = *static_cast<Data *>(binding.data);
    const auto &procedures = *static_cast<const DialogProcedures<Data> *>(binding.procedures);
    result = 0;
    switch (message) {
    case WM_INITDIALOG:
        data.window = dialog;
        result = procedures.init ? procedures.init(data) : TRUE;
        return true;
    case WM_COMMAND:
        for (size_t i = 0; i < procedures.commandCount; ++i) {
            if (procedures.commands[i].id == LOWORD(wParam)) {
                procedures.commands[i].handle(data, HIWORD(wParam));
                return true;
            }
        }
        return false;
    case WM_DESTROY:
        if (procedures.destroy)
            procedures.destroy(data);
        return true;
    }
    return false;
}

}  // namespace detail

// Runs the dialog template (wide, so that its texts show in any code page) modal over owner
// with data reachable from every message; returns when the dialog ends, with DialogBoxParamW's
// result. data must outlive the call, which it does when it is the caller's local.
template <typename Data>
INT_PTR RunModalDialog(HINSTANCE instance, int templateId, HWND owner, const DialogProcedures<Data> &procedures,
                       Data &data)
{
    detail::DialogBinding binding = {&data, &procedures, detail::HandleDialogMessage<Data>, nullptr};
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, detail::BoundDialogProc,
                           reinterpret_cast<LPARAM>(&binding));
}

// The same dialog made modeless and not shown, for tests that drive it with messages. The
// window owns data and frees it when it is destroyed. nullptr when the template cannot be made.
template <typename Data>
HWND CreateModelessDialog(HINSTANCE instance, int templateId, HWND owner, const DialogProcedures<Data> &procedures,
                          std::unique_ptr<Data> data)
{
    auto *binding = new detail::DialogBinding{data.release(), &procedures, detail::HandleDialogMessage<Data>,
                                              [](void *owned) { delete static_cast<Data *>(owned); }};
    return detail::CreateBoundDialog(instance, templateId, owner, binding);
}

}  // namespace hv
