// What the Windows tests need from a process of its own: a shell shortcut, made the way Explorer makes them, and a
// file held open without sharing, as an indexer or a virus scanner holds one, for a moment.
//   corvane-test-helper shortcut LINK TARGET
//   corvane-test-helper hold FILE MILLISECONDS     writes "held" once the file is open, lets go after the time
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>

namespace {

int shortcut(const wchar_t *link, const wchar_t *target)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IShellLinkW *shellLink = nullptr;
    IPersistFile *file = nullptr;
    bool saved = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                            reinterpret_cast<void **>(&shellLink))) &&
                 SUCCEEDED(shellLink->SetPath(target)) &&
                 SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
                 SUCCEEDED(file->Save(link, TRUE));
    if (file)
        file->Release();
    if (shellLink)
        shellLink->Release();
    CoUninitialize();
    return saved ? 0 : 1;
}

int hold(const wchar_t *path, DWORD milliseconds)
{
    const HANDLE handle =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    Sleep(milliseconds);
    CloseHandle(handle);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc == 4 && std::wcscmp(argv[1], L"shortcut") == 0)
        return shortcut(argv[2], argv[3]);
    if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0)
        return hold(argv[2], DWORD(std::wcstoul(argv[3], nullptr, 10)));
    std::fputs("usage: corvane-test-helper shortcut LINK TARGET | hold FILE MILLISECONDS\n", stderr);
    return 2;
}
