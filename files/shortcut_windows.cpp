// Shell shortcuts read through the shell's own IShellLinkW, as Explorer reads them.
#include "files/shortcut_windows.h"

#include <string>

#include <objbase.h>
#include <shlobj.h>

namespace corvane {

namespace {

// COM for the calling thread, which may be the window's (set up by Qt already) or an action's (not yet).
class ComScope {
public:
    ComScope()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

    // A thread that runs COM in the other model already can use a shell link as it is.
    HRESULT result() const { return m_result == RPC_E_CHANGED_MODE ? S_OK : m_result; }

private:
    HRESULT m_result;
};

template <typename T> struct Released {
    T *pointer = nullptr;
    Released() = default;
    Released(const Released &) = delete;
    Released &operator=(const Released &) = delete;
    ~Released()
    {
        if (pointer)
            pointer->Release();
    }
};

} // namespace

bool isShortcut(const QString &fullPath)
{
    return fullPath.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

// Without IShellLinkW::Resolve(): a target that has moved is refused, never searched for, and nothing here can wait
// on the network, show a window or rewrite the shortcut, whatever Resolve()'s flags would allow.
HRESULT readShortcut(const QString &fullPath, QString &target)
{
    const ComScope com;
    if (FAILED(com.result()))
        return com.result();
    Released<IShellLinkW> link;
    Released<IPersistFile> file;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void **>(&link.pointer));
    if (SUCCEEDED(result))
        result = link.pointer->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file.pointer));
    if (SUCCEEDED(result))
        result = file.pointer->Load(reinterpret_cast<const wchar_t *>(fullPath.utf16()), STGM_READ);
    if (FAILED(result))
        return result;
    std::wstring path(32768, L'\0'); // the longest path Windows has
    result = link.pointer->GetPath(path.data(), int(path.size()), nullptr, 0);
    if (FAILED(result))
        return result;
    path.resize(path.find(L'\0'));
    target = QString::fromStdWString(path);
    return result == S_FALSE || path.empty() ? S_FALSE : S_OK;
}

} // namespace corvane
