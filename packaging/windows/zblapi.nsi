; ZBLApi's installer: for the current user only, so it needs no administrator rights; the program
; goes into the user's own programs folder. scripts/windows-package runs makensis with VERSION,
; SOURCE_DIR (the program folder), FILES_NSH and REMOVE_NSH (the install and removal lists made
; from that folder), ICON and OUTFILE.
;
; Silent use: setup.exe /S [/D=folder] installs, uninstall.exe /S removes. An earlier install is
; updated in place: its own uninstaller first removes its program files (/UPGRADE keeps the
; shortcuts, the uninstall entry and the autostart value), so no file of an older version stays.
; The user's data in %USERPROFILE%\.zbl_api is never touched.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
; LZMA for the release; the tests' older installer asks for the quicker zlib.
!ifndef COMPRESSOR
  !define COMPRESSOR lzma
!endif
SetCompressor /SOLID ${COMPRESSOR}

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh

!define PROGRAM_EXE "zblapi.exe"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "ZBLApi.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZBLApi"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "ZBLApi"
; The main window's title, by which a running copy is found.
!define WINDOW_TITLE "Lumora by Tavrix- ZBL propojení"

Name "ZBLApi"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\ZBLApi"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "ZBLApi ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

Var PreviousDir

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunNow)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeepsData)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "Czech"

LangString ProgramSection ${LANG_CZECH} "Program ZBLApi"
LangString DesktopSection ${LANG_CZECH} "Zástupce na ploše"
LangString RunNow ${LANG_CZECH} "Spustit ZBLApi"
LangString KeepsData ${LANG_CZECH} "ZBLApi bude odebrán z tohoto počítače. Vaše účty, nastavení a záznamy ve složce .zbl_api zůstanou zachovány."
LangString RunningInstall ${LANG_CZECH} "ZBLApi je spuštěný. Zavřete okno programu ZBLApi a klikněte na Opakovat.$\r$\n$\r$\nStorno instalaci ukončí, nic se nezmění."
LangString RunningUninstall ${LANG_CZECH} "ZBLApi je spuštěný, a proto ho nelze odinstalovat. Zavřete okno programu ZBLApi a klikněte na Opakovat.$\r$\n$\r$\nStorno odinstalaci ukončí, nic se neodebere."
LangString Repair ${LANG_CZECH} "ZBLApi ${VERSION} je už nainstalovaný ve složce $PreviousDir.$\r$\n$\r$\nPokračováním ho opravíte: soubory programu se nahradí, vaše účty a nastavení zůstanou."
LangString Downgrade ${LANG_CZECH} "Ve složce $PreviousDir je nainstalována novější verze ZBLApi ($0).$\r$\n$\r$\nOpravdu ji chcete nahradit starší verzí ${VERSION}?"
LangString UpgradeFailed ${LANG_CZECH} "Předchozí verzi ZBLApi ve složce $PreviousDir se nepodařilo odebrat. Zavřete ZBLApi a spusťte instalaci znovu."

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductName" "ZBLApi"
VIAddVersionKey /LANG=${LANG_CZECH} "CompanyName" "Tavrix"
VIAddVersionKey /LANG=${LANG_CZECH} "FileDescription" "Instalace programu ZBLApi"
VIAddVersionKey /LANG=${LANG_CZECH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "LegalCopyright" "Copyright (c) Tavrix. All rights reserved."

; Whether a copy of the program runs (pushes 1 or 0): its window, or the byte lock that a running
; copy holds on the lock file in its data folder (the same home rule as the program: HOME, else
; the user's profile).
!macro RUNNING_FUNCTIONS prefix
Function ${prefix}ProgramRunning
  Push $0
  Push $1
  Push $2
  StrCpy $0 0
  FindWindow $1 "" "${WINDOW_TITLE}"
  ${If} $1 <> 0
    StrCpy $0 1
  ${Else}
    ReadEnvStr $1 HOME
    ${If} $1 == ""
      StrCpy $1 $PROFILE
    ${EndIf}
    ; GENERIC_READ | GENERIC_WRITE, shared read and write, OPEN_EXISTING.
    System::Call 'kernel32::CreateFileW(w "$1\.zbl_api\zblapi.lock", i 0xC0000000, i 3, p 0, i 3, i 0x80, p 0) p.r1'
    ${If} $1 != -1
      System::Call 'kernel32::LockFile(p r1, i 0, i 0, i 1, i 0) i.r2'
      ${If} $2 == 0
        StrCpy $0 1
      ${Else}
        System::Call 'kernel32::UnlockFile(p r1, i 0, i 0, i 1, i 0)'
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Asks to close a running copy until it is closed; Cancel (and silent mode) ends with exit code 2
; before anything has changed.
Function ${prefix}EnsureNotRunning
  Push $0
  retry:
  Call ${prefix}ProgramRunning
  Pop $0
  ${If} $0 == 1
    !if "${prefix}" == "un."
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningUninstall)" /SD IDCANCEL IDRETRY retry
    !else
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningInstall)" /SD IDCANCEL IDRETRY retry
    !endif
    SetErrorLevel 2
    Quit
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro RUNNING_FUNCTIONS ""
!insertmacro RUNNING_FUNCTIONS "un."

Section "$(ProgramSection)" SecProgram
  SectionIn RO
  Call EnsureNotRunning
  ${If} $PreviousDir != ""
    DetailPrint "$PreviousDir\${UNINSTALLER} /UPGRADE"
    ExecWait '"$PreviousDir\${UNINSTALLER}" /S /UPGRADE _?=$PreviousDir' $0
    ${If} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(UpgradeFailed)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  !include "${FILES_NSH}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${PROGRAM_EXE}" "" "$INSTDIR\${PROGRAM_EXE}" 0
SectionEnd

Section "$(DesktopSection)" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortCut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${PROGRAM_EXE}" "" "$INSTDIR\${PROGRAM_EXE}" 0
SectionEnd

Section "-entries"
  ${IfNot} ${SectionIsSelected} ${SecDesktop}
    Delete "$DESKTOP\${SHORTCUT}"
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "ZBLApi"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tavrix"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  ; Autostart follows the program when the update went into another folder.
  ${If} $PreviousDir != ""
  ${AndIf} $PreviousDir != $INSTDIR
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $0 == '"$PreviousDir\${PROGRAM_EXE}"'
      WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${PROGRAM_EXE}"'
    ${EndIf}
  ${EndIf}
SectionEnd

Function .onInit
  Call EnsureNotRunning
  ; An earlier install counts only while its uninstaller is there.
  ReadRegStr $PreviousDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $PreviousDir != ""
  ${AndIfNot} ${FileExists} "$PreviousDir\${UNINSTALLER}"
    StrCpy $PreviousDir ""
  ${EndIf}
  ${If} $PreviousDir != ""
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    ${VersionCompare} "${VERSION}" "$0" $1
    ${If} $1 == 0
      MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(Repair)" /SD IDOK IDOK repair
      SetErrorLevel 1
      Quit
      repair:
    ${ElseIf} $1 == 2
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(Downgrade)" /SD IDNO IDYES downgrade
      SetErrorLevel 1
      Quit
      downgrade:
    ${EndIf}
    ; An update keeps the user's choice of the desktop shortcut.
    ${IfNot} ${FileExists} "$DESKTOP\${SHORTCUT}"
      !insertmacro UnselectSection ${SecDesktop}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.EnsureNotRunning
FunctionEnd

Section "Uninstall"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/UPGRADE" $R1
  ${If} ${Errors}
    StrCpy $R1 0
  ${Else}
    StrCpy $R1 1
  ${EndIf}
  Call un.EnsureNotRunning
  ; The program file goes first: Windows cannot delete it while it runs, and then nothing else
  ; has been removed.
  ClearErrors
  Delete "$INSTDIR\${PROGRAM_EXE}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(RunningUninstall)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  !include "${REMOVE_NSH}"
  ${If} $R1 == 1
    Return
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  ; The autostart value only when it starts this copy of the program.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\${PROGRAM_EXE}"'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
