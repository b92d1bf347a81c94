; The per-user installer of the panel: no administrator rights, a Start-menu shortcut, and
; an uninstaller registered for the current user. Built by the packaging step of the
; Windows build, which defines VERSION, STAGE (the folder with the files to install),
; OUTFILE and, when the build makes them, WITH_CLI and WITH_SIM.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all

!define PRODUCT "ROXU Control Panel"
!define PUBLISHER "Halvorn Example"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\roxu-panel"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define SIM_SHORTCUT "$SMPROGRAMS\${PRODUCT} (simulated robot).lnk"
!define PHONE_SHORTCUT "$SMPROGRAMS\ROXU on your phone.lnk"
; The simulated robot's address, offered to the panel it starts for this run only.
!define SIM_ADDRESS "127.0.0.1"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${STAGE}\roxu.ico"
UninstallIcon "${STAGE}\roxu.ico"
; Under the user's own profile, where a user may write without elevation.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT licence"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE.txt"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}\roxu-panel.exe"
!ifdef WITH_CLI
  File "${STAGE}\roxu.exe"
  File "${STAGE}\roxu-phone.cmd"
!endif
!ifdef WITH_SIM
  File "${STAGE}\roxu-sim.exe"
!endif
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut shows the icon inside the program itself.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\roxu-panel.exe" "" "$INSTDIR\roxu-panel.exe" 0
!ifdef WITH_CLI
  ; The page for phones: a console that serves it on every interface for the remembered
  ; robot (or asks for one) and shows the page's address until Ctrl-C.
  CreateShortcut "${PHONE_SHORTCUT}" "$INSTDIR\roxu-phone.cmd" "" "$INSTDIR\roxu-panel.exe" 0
!endif
!ifdef WITH_SIM
  ; The simulated robot in a minimised console window that shows its log, and the panel
  ; started by it, in the install folder (the shortcut's working folder).
  CreateShortcut "${SIM_SHORTCUT}" "$INSTDIR\roxu-sim.exe" \
    "${SIM_ADDRESS} --panel roxu-panel.exe" "$INSTDIR\roxu-panel.exe" 0 SW_SHOWMINIMIZED
!endif

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\roxu-panel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "${SIM_SHORTCUT}"
  Delete "${PHONE_SHORTCUT}"
  Delete "$INSTDIR\roxu-panel.exe"
  Delete "$INSTDIR\roxu.exe"
  Delete "$INSTDIR\roxu-sim.exe"
  Delete "$INSTDIR\roxu-phone.cmd"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; HKCU\Software\Halvorn Example stays: it holds the user's remembered robot address,
  ; which a later install picks up again.
SectionEnd
