// What the Windows tests need from a process of its own: a shell shortcut, made the way Explorer makes them, the
// folder a shortcut starts its program in, and a file held open without sharing, as an indexer or a virus scanner
// holds one, for a moment.
//   corvane-test-helper shortcut LINK TARGET
//   corvane-test-helper workdir LINK               writes the working folder as the shortcut holds it, in UTF-8
//   corvane-test-helper hold FILE MILLISECONDS     writes "held" once the file is open, lets go after the time
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Makes the shortcut LINK to TARGET, or with TARGET null reads LINK and writes its working folder.
int shortcut(const wchar_t *link, const wchar_t *target)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IShellLinkW *shellLink = nullptr;
    IPersistFile *file = nullptr;
    bool done = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void **>(&shellLink))) &&
                SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)));
    if (done && target) {
        done = SUCCEEDED(shellLink->SetPath(target)) && SUCCEEDED(file->Save(link, TRUE));
    } else if (done) {
        wchar_t folder[MAX_PATH] = {};
        done = SUCCEEDED(file->Load(link, STGM_READ)) && SUCCEEDED(shellLink->GetWorkingDirectory(folder, MAX_PATH));
        std::string utf8(4 * MAX_PATH, '\0');
        utf8.resize(
            size_t(WideCharToMultiByte(CP_UTF8, 0, folder, -1, utf8.data(), int(utf8.size()), nullptr, nullptr)));
        if (done && !utf8.empty())
            std::printf("%s\n", utf8.c_str());
    }
    if (file)
        file->Release();
    if (shellLink)
        shellLink->Release();
    CoUninitialize();
    return done ? 0 : 1;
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
    if (argc == 3 && std::wcscmp(argv[1], L"workdir") == 0)
        return shortcut(argv[2], nullptr);
    if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0)
        return hold(argv[2], DWORD(std::wcstoul(argv[3], nullptr, 10)));
    std::fputs("usage: corvane-test-helper shortcut LINK TARGET | workdir LINK | hold FILE MILLISECONDS\n", stderr);
    return 2;
}
