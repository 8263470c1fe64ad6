; Fenwix-Setup-<version>-x64.exe: installs FENWIXCH.dll for all users,
; registers its classes, binds them to the design extensions and adds an
; Apps & Features entry; Uninstall.exe takes all of it away again.
;
; Built by the CMake target "installer", which passes
;   /DVERSION=x.y.z  /DDLL=path\to\FENWIXCH.dll  /DOUTFILE=path\to\Setup.exe
;
; Silent mode (/S) exit codes: 0 installed, 2 failed (nothing left behind on a
; new install; also for a /D= folder that cannot be used), 740 not run as
; administrator.

; A 64-bit installer: it runs beside 64-bit Explorer, sees the 64-bit
; registry and Program Files, and can load the 64-bit DLL to register it.
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION | DLL | OUTFILE
  !error "define VERSION, DLL and OUTFILE (the CMake target 'installer' does)"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Fenwix preview"
!define PUBLISHER "Fenwix project"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Fenwix"
!define CLASSES "Software\Classes"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved"
!define SERVER "FENWIXCH.dll"

!define CONTEXT_MENU_CLSID "{18D7FD25-4D7C-11D6-AB9F-8FE66DD3F034}"
!define THUMBNAIL_CLSID "{75E291A0-1AE7-46F4-9534-B6F176C4334C}"
!define INFO_TIP_CLSID "{5F3669DB-0CCA-4903-8A28-49AB67E0E540}"
; The shell's handler slots under an extension's ShellEx key.
!define THUMBNAIL_SLOT "{e357fccd-a995-4576-b01f-234630154e96}"
!define INFO_TIP_SLOT "{00021500-0000-0000-C000-000000000046}"
!define CONTEXT_MENU_HANDLER "shellex\ContextMenuHandlers\Fenwix"

!define SHCNE_ASSOCCHANGED 0x08000000
!define ERROR_ELEVATION_REQUIRED 740
!define EXIT_FAILED 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Fenwix"
; An upgrade goes where the installed copy is, unless /D= says otherwise.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 the Fenwix project"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Runs a macro once for each design extension the previews handle. Never
; .txt, .edr or .col (thread colour files) nor .blk, .cnd or .zip.
!macro ForEachDesignExtension MACRO
  !insertmacro ${MACRO} dst
  !insertmacro ${MACRO} tap
  !insertmacro ${MACRO} exy
  !insertmacro ${MACRO} t01
  !insertmacro ${MACRO} dsb
  !insertmacro ${MACRO} uxy
  !insertmacro ${MACRO} dat
  !insertmacro ${MACRO} t03
  !insertmacro ${MACRO} dsz
  !insertmacro ${MACRO} fxy
  !insertmacro ${MACRO} t04
  !insertmacro ${MACRO} t05
  !insertmacro ${MACRO} exp
  !insertmacro ${MACRO} stx
  !insertmacro ${MACRO} pes
  !insertmacro ${MACRO} pec
  !insertmacro ${MACRO} phc
  !insertmacro ${MACRO} pcs
  !insertmacro ${MACRO} pcm
  !insertmacro ${MACRO} ksm
  !insertmacro ${MACRO} vip
  !insertmacro ${MACRO} sew
  !insertmacro ${MACRO} jef
  !insertmacro ${MACRO} emd
  !insertmacro ${MACRO} hus
  !insertmacro ${MACRO} shv
  !insertmacro ${MACRO} 10o
  !insertmacro ${MACRO} xxx
  !insertmacro ${MACRO} bro
!macroend

; The bindings live under SystemFileAssociations, which Explorer consults
; whatever program a user has chosen to open the files with, so no ProgID is
; touched. They are written to the machine's classes, not the merged view,
; which would follow a user's own key into HKCU.

; A shell slot takes one handler: another program's stays where it is.
!macro BindSlot EXT SLOT CLSID
  ReadRegStr $0 HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${SLOT}" ""
  ${If} $0 == ""
  ${OrIf} $0 == "${CLSID}"
    WriteRegStr HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${SLOT}" "" "${CLSID}"
  ${EndIf}
!macroend

!macro BindExtension EXT
  WriteRegStr HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\${CONTEXT_MENU_HANDLER}" "" "${CONTEXT_MENU_CLSID}"
  !insertmacro BindSlot ${EXT} "${THUMBNAIL_SLOT}" "${THUMBNAIL_CLSID}"
  !insertmacro BindSlot ${EXT} "${INFO_TIP_SLOT}" "${INFO_TIP_CLSID}"
!macroend

!macro UnbindSlot EXT SLOT CLSID
  ReadRegStr $0 HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${SLOT}" ""
  ${If} $0 == "${CLSID}"
    DeleteRegKey HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${SLOT}"
  ${EndIf}
!macroend

; Removes our handlers, then each key on the way up that is left empty:
; keys or values of other programs keep theirs.
!macro UnbindExtension EXT
  DeleteRegKey HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\${CONTEXT_MENU_HANDLER}"
  !insertmacro UnbindSlot ${EXT} "${THUMBNAIL_SLOT}" "${THUMBNAIL_CLSID}"
  !insertmacro UnbindSlot ${EXT} "${INFO_TIP_SLOT}" "${INFO_TIP_CLSID}"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\shellex\ContextMenuHandlers"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\shellex"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}"
!macroend

!macro ApproveClasses
  WriteRegStr HKLM "${APPROVED_KEY}" "${CONTEXT_MENU_CLSID}" "Fenwix Context Menu Interface"
  WriteRegStr HKLM "${APPROVED_KEY}" "${THUMBNAIL_CLSID}" "Fenwix Thumbnail Provider"
  WriteRegStr HKLM "${APPROVED_KEY}" "${INFO_TIP_CLSID}" "Fenwix Info Tip"
!macroend

!macro WithdrawApproval
  DeleteRegValue HKLM "${APPROVED_KEY}" "${CONTEXT_MENU_CLSID}"
  DeleteRegValue HKLM "${APPROVED_KEY}" "${THUMBNAIL_CLSID}"
  DeleteRegValue HKLM "${APPROVED_KEY}" "${INFO_TIP_CLSID}"
!macroend

!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "${PRODUCT} is installed for all users: run it as administrator." /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
!macroend

Var NewInstall
!include "viewer.nsh"

; NSIS drops a /D= folder it finds unusable (its parent a file, no such
; drive) and would install into the default one instead, silently: the
; caller asked for that folder, so that is a failure. $CMDLINE no longer
; holds /D=, the process's command line does.
Function RequireUsableFolder
  System::Call 'kernel32::GetCommandLineW() t .r0'
  ClearErrors
  ${GetOptions} $0 "/D=" $1
  ${IfThen} ${Errors} ${|} Return ${|}
  ; $INSTDIR has no closing backslash.
  ${Do}
    StrCpy $2 $1 1 -1
    ${IfThen} $2 != "\" ${|} ${Break} ${|}
    StrCpy $1 $1 -1
  ${Loop}
  ${If} $1 != $INSTDIR
    MessageBox MB_ICONSTOP "Cannot install into $1." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
FunctionEnd

Function .onInit
  SetRegView 64
  !insertmacro RequireAdministrator
  Call RequireUsableFolder
FunctionEnd

; Stops a failed Setup with a non-zero exit code. A new install takes back
; what it put down; an upgrade keeps the copy that was there.
Function Fail
  Exch $0
  DetailPrint "$0"
  MessageBox MB_ICONSTOP "$0" /SD IDOK
  ${If} $NewInstall == 1
    UnRegDLL "$INSTDIR\${SERVER}"
    Delete "$INSTDIR\${SERVER}"
    Delete "$INSTDIR\${SERVER}.new"
    !insertmacro ViewerRemove ""
    ${If} $ViewerKeepSettings != 1
      Delete "$INSTDIR\FENWIX.INI"
    ${EndIf}
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
  ${EndIf}
  SetErrorLevel ${EXIT_FAILED}
  Abort
FunctionEnd

!macro Fail TEXT
  Push "${TEXT}"
  Call Fail
!macroend

; Puts the new DLL in place. A running Explorer keeps the installed one
; loaded, and Windows does not let a loaded file be overwritten or deleted,
; but renamed: the old one moves aside (and goes at the next restart), so the
; name always holds a whole DLL and new processes load the new one.
Function InstallServer
  ClearErrors
  File "/oname=$INSTDIR\${SERVER}.new" "${DLL}"
  ${If} ${Errors}
    !insertmacro Fail "Cannot write $INSTDIR\${SERVER}."
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${SERVER}"
    GetTempFileName $1 "$INSTDIR"
    Delete $1
    ClearErrors
    Rename "$INSTDIR\${SERVER}" $1
    ${If} ${Errors}
      ; Not even a rename: the new one takes the name at the next restart.
      Rename /REBOOTOK "$INSTDIR\${SERVER}.new" "$INSTDIR\${SERVER}"
      Return
    ${EndIf}
    Delete /REBOOTOK $1
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\${SERVER}.new" "$INSTDIR\${SERVER}"
  ${If} ${Errors}
    !insertmacro Fail "Cannot put $INSTDIR\${SERVER} in place."
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext all
  StrCpy $NewInstall 1
  ${If} ${FileExists} "$INSTDIR\${SERVER}"
    StrCpy $NewInstall 0
  ${EndIf}

  ClearErrors
  CreateDirectory "$INSTDIR"
  SetOutPath "$INSTDIR"
  ${If} ${Errors}
    !insertmacro Fail "Cannot create the folder $INSTDIR."
  ${EndIf}
  !insertmacro ViewerInstall
  Call InstallServer
  ClearErrors
  ; The settings are the user's once installed: an upgrade keeps them.
  SetOverwrite off
  File "FENWIX.INI"
  SetOverwrite on
  File "LICENSE.txt"
  File "README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    !insertmacro Fail "Cannot write the files into $INSTDIR."
  ${EndIf}

  ; The DLL registers its own classes, whichever it serves.
  ClearErrors
  RegDLL "$INSTDIR\${SERVER}"
  ${If} ${Errors}
    !insertmacro Fail "Cannot register $INSTDIR\${SERVER}."
  ${EndIf}
  !insertmacro ForEachDesignExtension BindExtension
  !insertmacro ApproveClasses

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${SERVER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro ViewerRecord

  ; Explorer picks up the new thumbnails and info tips.
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

Function un.onInit
  SetRegView 64
  !insertmacro RequireAdministrator
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro ViewerUninstall
  ; The bindings go first, so Explorer never asks for a class that is gone.
  !insertmacro ForEachDesignExtension UnbindExtension
  ; Setup may have made it; other programs make it again when they need it.
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations"
  !insertmacro WithdrawApproval
  UnRegDLL "$INSTDIR\${SERVER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; A DLL that Explorer still holds goes at the next restart.
  Delete /REBOOTOK "$INSTDIR\${SERVER}"
  Delete "$INSTDIR\${SERVER}.new"
  ${If} $ViewerKeepSettings != 1
    Delete "$INSTDIR\FENWIX.INI"
  ${EndIf}
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: the folder may hold another program's files.
  RMDir /REBOOTOK "$INSTDIR"

  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd
