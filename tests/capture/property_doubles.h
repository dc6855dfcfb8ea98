// Doubles for the Capture menu's property items: a TV tuner and TV audio with property pages, and a property page that the platform's property frame can show.
#pragma once

#include "graph_doubles.h"

#include <olectl.h>

#include <string>
#include <vector>

// mingw-w64's strmif.h gives IAMTVAudio no __uuidof.
namespace hv {
// Lets code that asks hv::InterfaceIdOf for an interface's IID get IID_IAMTVAudio for IAMTVAudio.
template <>
struct InterfaceIdOf<IAMTVAudio> {
    static const IID &Get() { return IID_IAMTVAudio; }
};
}  // namespace hv

// A TV tuner with property pages.
class FakeTuner : public ComDouble<IAMTVTuner, ISpecifyPropertyPages> {
public:
    // What Give writes into the CAUUID, and what it returns, follows from the ids and result the
    // test has put in `pages`.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID *list) override { return pages.Give(list); }

    // Every tuner method returns E_NOTIMPL: the double only has to be found as an IAMTVTuner and
    // to answer GetPages.
    HRESULT STDMETHODCALLTYPE put_Channel(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Channel(LONG *, LONG *, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ChannelMinMax(LONG *, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CountryCode(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CountryCode(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_TuningSpace(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TuningSpace(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Logon(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Logout() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SignalPresent(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Mode(AMTunerModeType) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Mode(AMTunerModeType *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAvailableModes(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification *, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TVFormat(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AutoTune(LONG, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StoreAutoTune() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NumInputConnections(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_InputType(LONG, TunerInputType) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_InputType(LONG, TunerInputType *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ConnectInput(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ConnectInput(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoFrequency(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AudioFrequency(LONG *) override { return E_NOTIMPL; }

    // Tests fill this with the tuner's page ids; an emptied id list stands for a tuner with no
    // pages.
    PageList pages;
};

// The TV audio of an audio capture filter, with property pages.
class FakeTvAudio : public ComDouble<IAMTVAudio, ISpecifyPropertyPages> {
public:
    // Answers from `pages` in the same way as the tuner's GetPages.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID *list) override { return pages.Give(list); }

    // None of the TV audio methods is implemented; the double serves only as an IAMTVAudio that
    // offers pages.
    HRESULT STDMETHODCALLTYPE GetHardwareSupportedTVAudioModes(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAvailableTVAudioModes(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TVAudioMode(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_TVAudioMode(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification *, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification *) override { return E_NOTIMPL; }

    // Tests set this to the TV audio's page ids or to a failing result.
    PageList pages;
};

// A property page that keeps the objects the frame gives it; its title is its name.
class FakePropertyPage : public ComDouble<IPropertyPage> {
public:
    // The moved-in title is what GetPageInfo later hands out as the page's title.
    explicit FakePropertyPage(std::wstring title) : title(std::move(title)) {}

    // The page's lifecycle calls succeed without doing anything, so the frame can activate, show,
    // move and deactivate it freely.
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Activate(HWND, LPCRECT, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO *info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown **objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Move(LPCRECT) override { return S_OK; }
    // S_FALSE here means the page never reports itself dirty, so the frame is never given changes
    // to apply.
    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Apply() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    // S_FALSE means the page handles no keystroke and leaves every key to the frame.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *) override { return S_FALSE; }

    // Public so that tests can read the title the page was made with.
    std::wstring title;
    // Every non-empty object list the frame gave, in order.
    std::vector<std::vector<hv::ComPtr<IUnknown>>> given;
};
