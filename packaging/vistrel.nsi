; Vistrel's installer: per user, into the user's own programs folder, where the program may
; write its settings and key codes beside vistrel.exe.
; makensis -DVERSION=x.y.z -DSTAGE=<folder of the files> -DOUTFILE=<setup.exe> vistrel.nsi
; The program is 64-bit only, and so is its installer.
Target amd64-unicode
!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vistrel"

Name "Vistrel ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Vistrel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Vistrel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Vistrel ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "TORVASKEN"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The program's own files: what the installer puts down and the uninstaller takes away.
!macro ForEachProgramFile ACTION
  !insertmacro ${ACTION} "vistrel.exe"
  !insertmacro ${ACTION} "vistrel-flash.exe"
  !insertmacro ${ACTION} "VistrelHelp.html"
  !insertmacro ${ACTION} "README.txt"
  !insertmacro ${ACTION} "LICENSE-hidapi.txt"
  !insertmacro ${ACTION} "LICENSE-mingw-w64.txt"
!macroend
; What the program writes beside itself: removed only when the user asks.
!macro ForEachUserFile ACTION
  !insertmacro ${ACTION} "vistrel.cfg"
  !insertmacro ${ACTION} "keycode.pd"
  !insertmacro ${ACTION} "save.log"
  !insertmacro ${ACTION} "vistrel_s1.log"
  !insertmacro ${ACTION} "vistrel_s1_last.log"
!macroend
!macro InstallFile NAME
  File "${STAGE}/${NAME}"
!macroend
!macro RemoveFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Vistrel"
  SetOutPath "$INSTDIR"
  !insertmacro ForEachProgramFile InstallFile
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Vistrel.lnk" "$INSTDIR\vistrel.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vistrel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "TORVASKEN"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vistrel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Settings, key codes, logs and recordings stay unless the user says yes, or passes /REMOVEDATA
; to a silent uninstall.
Section "Uninstall"
  !insertmacro ForEachProgramFile RemoveFile
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Vistrel.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${If} ${Errors}
    StrCpy $2 0
    ${If} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Also remove your settings, key codes, logs and recordings in $INSTDIR?" /SD IDNO IDYES`
      StrCpy $2 1
    ${EndIf}
  ${Else}
    StrCpy $2 1
  ${EndIf}
  ${If} $2 == 1
    !insertmacro ForEachUserFile RemoveFile
    RMDir /r "$INSTDIR\Videos"
  ${EndIf}
  RMDir "$INSTDIR"
SectionEnd
