// The one dialog procedure behind every dialog: finds the dialog's binding and hands it the message.
#include "modal_dialog.h"

namespace hv::detail {

INT_PTR CALLBACK BoundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    auto *binding = reinterpret_cast<DialogBinding *>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    // Messages before WM_INITDIALOG (WM_SETFONT) come before the binding is known.
    if (!binding)
        return FALSE;
    INT_PTR result = 0;
    bool handled = binding->handle(*binding, dialog, message, wParam, result);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
        if (binding->freeData) {
            binding->freeData(binding->data);
            delete binding;
        }
    }
    return handled ? result : FALSE;
}

HWND CreateBoundDialog(HINSTANCE instance, int templateId, HWND owner, DialogBinding *binding)
{
    HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), owner, BoundDialogProc,
                                     reinterpret_cast<LPARAM>(binding));
    // Without a window there is no WM_NCDESTROY to free the binding (init never destroys it).
    if (!dialog) {
        binding->freeData(binding->data);
        delete binding;
    }
    return dialog;
}

}  // namespace hv::detail
