; The Windows installer: per machine into Program Files\Corvane, a Start-menu entry, Corvane under "Open with" for
; .mp3 files, and an entry in "Apps" (and "Programs and Features") with the version, the size and the publisher. The
; uninstaller removes exactly what was installed.
; build.sh passes PRODUCT, VERSION, VERSION4 (four numbers), SOURCE (the folder of the zip), FILES and REMOVE (the
; generated File and Delete lines for it) and OUTFILE.
;   Silent: Corvane-setup.exe /S [/D=C:\Other\Folder]; uninstall: "...\Uninstall.exe" /S
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS Win10
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; "Open with" for .mp3, beside whatever plays them: the type's own key and default stay as they are.
!define APP_KEY "Software\Classes\Applications\${PRODUCT}.exe"
!define PROGID "${PRODUCT}.mp3"
!define PROGID_KEY "Software\Classes\${PROGID}"
!define OPEN_WITH_KEY "Software\Classes\.mp3\OpenWithProgids"
!define SHCNE_ASSOCCHANGED 0x08000000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "The Corvane developers"

!insertmacro MUI_PAGE_LICENSE "${SOURCE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "${PRODUCT}"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    ; The Start-menu entry starts Corvane in the profile folder of whoever starts it, so that a relative path names a
    ; file there, never one in the program's folder. Set as it is, not through SetOutPath, which would make the
    ; installing user's folder everyone's: the shell expands the variable as it starts the program.
    StrCpy $OUTDIR "%USERPROFILE%"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".mp3" ""
    WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\${PRODUCT}.exe" "%1"'
    WriteRegStr HKLM "${PROGID_KEY}" "" "MP3 Track"
    WriteRegStr HKLM "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\${PRODUCT}.exe" "%1"'
    WriteRegNone HKLM "${OPEN_WITH_KEY}" "${PROGID}"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Corvane developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKLM "${APP_KEY}"
    DeleteRegKey HKLM "${PROGID_KEY}"
    DeleteRegValue HKLM "${OPEN_WITH_KEY}" "${PROGID}"
    ; Only where nothing else is left in them: on a system where no one had registered .mp3, the keys made for it.
    DeleteRegKey /ifempty HKLM "${OPEN_WITH_KEY}"
    DeleteRegKey /ifempty HKLM "Software\Classes\.mp3"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
    !include "${REMOVE}"
    Delete "$INSTDIR\Uninstall.exe"
    ; Only once empty: whatever a user put in the folder stays.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
