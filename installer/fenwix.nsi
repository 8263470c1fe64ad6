; Fenwix-Setup-<version>-x64.exe: installs FENWIXCH.dll for all users,
; registers its classes, binds them to the design extensions and adds an
; Apps & Features entry; Uninstall.exe takes all of it away again.
;
; Built by the CMake target "installer", which passes
;   /DVERSION=x.y.z.build  /DDLL=path\to\FENWIXCH.dll  /DOUTFILE=path\to\Setup.exe
; (the release's version and its build number: Setup compares all four).
;
; Command line: /S runs silently; /D=FOLDER installs into FOLDER (the last
; option, unquoted or quoted whole as "/D=C:\X Y", backslashes or forward
; slashes); /ALLOWDOWNGRADE lets an older Setup (an earlier version, or an
; earlier build of the same version) replace a newer install.
; An upgrade stays in the installed copy's folder: the Directory page is not
; shown then, and a /D= naming another folder is refused.
;
; Silent mode (/S) exit codes: 0 installed, 2 failed (nothing left behind on a
; new install; also for a /D= folder that cannot be used or that is not the
; installed copy's, and for a downgrade without /ALLOWDOWNGRADE), 740 not run
; as administrator.
;
; Helpers for keys that other programs share with us (the bindings of the
; extensions, the class keys); each keeps $0 as it was:
;   !insertmacro WriteOwnedDefault ROOT KEY VALUE
;     writes VALUE as KEY's default value when the key has no default value
;     or holds VALUE already: another program's handler keeps its slot.
;   !insertmacro RemoveOwnedDefault ROOT KEY VALUE
;     removes KEY's default value only when it holds VALUE, then KEY itself
;     if nothing is left in it (no value, no subkey): another program's
;     values in the same key stay.
;   !insertmacro RemoveClassIfOurs CLSID
;     removes a class key whose server is this install's DLL, for when the
;     DLL cannot unregister itself (it is missing).
; Other scripts included here (bindings of further classes) use the same
; helpers, so that Setup writes and its uninstaller removes only what is ours.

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
!include "WordFunc.nsh"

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

!define TYPE_LIBRARY_ID "{2D8FCEE0-4E5E-11D6-AB9F-8B6194A7D635}"
!define SESSION_MANAGER "System\CurrentControlSet\Control\Session Manager"

!define SHCNE_ASSOCCHANGED 0x08000000
!define ERROR_ELEVATION_REQUIRED 740
!define EXIT_FAILED 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Fenwix"
; An upgrade goes where the installed copy is (.onInit makes sure of it).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 the Fenwix project"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "LICENSE.txt"
; An upgrade has its folder already: no page to choose another.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectoryOnUpgrade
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

!macro WriteOwnedDefault ROOT KEY VALUE
  Push $0
  ReadRegStr $0 ${ROOT} "${KEY}" ""
  ${If} $0 == ""
  ${OrIf} $0 == "${VALUE}"
    WriteRegStr ${ROOT} "${KEY}" "" "${VALUE}"
  ${EndIf}
  Pop $0
!macroend

!macro RemoveOwnedDefault ROOT KEY VALUE
  Push $0
  ReadRegStr $0 ${ROOT} "${KEY}" ""
  ${If} $0 == "${VALUE}"
    DeleteRegValue ${ROOT} "${KEY}" ""
    DeleteRegKey /ifempty ${ROOT} "${KEY}"
  ${EndIf}
  Pop $0
!macroend

; A shell slot takes one handler: another program's stays where it is, and
; a slot key holding only another program's named values is shared.
!macro BindExtension EXT
  !insertmacro WriteOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\${CONTEXT_MENU_HANDLER}" "${CONTEXT_MENU_CLSID}"
  !insertmacro WriteOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${THUMBNAIL_SLOT}" "${THUMBNAIL_CLSID}"
  !insertmacro WriteOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${INFO_TIP_SLOT}" "${INFO_TIP_CLSID}"
!macroend

; Removes our handlers, then each key on the way up that is left empty:
; keys or values of other programs keep theirs.
!macro UnbindExtension EXT
  !insertmacro RemoveOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\${CONTEXT_MENU_HANDLER}" "${CONTEXT_MENU_CLSID}"
  !insertmacro RemoveOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${THUMBNAIL_SLOT}" "${THUMBNAIL_CLSID}"
  !insertmacro RemoveOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${INFO_TIP_SLOT}" "${INFO_TIP_CLSID}"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\shellex\ContextMenuHandlers"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\shellex"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}"
!macroend

; DllUnregisterServer removes the classes; when the DLL is gone nothing
; would, and a class left naming a missing file fails every caller.
!macro RemoveClassIfOurs CLSID
  Push $0
  ReadRegStr $0 HKLM "${CLASSES}\CLSID\${CLSID}\InprocServer32" ""
  ${If} $0 == "$INSTDIR\${SERVER}"
  ${OrIf} $0 == "\\?\$INSTDIR\${SERVER}"
    DeleteRegKey HKLM "${CLASSES}\CLSID\${CLSID}"
  ${EndIf}
  Pop $0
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

; The preview handler, the property handler and the property schema.
!include "pane.nsh"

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

Var Installed         ; the installed copy's folder, empty when there is none
Var InstalledVersion

!macro Refuse TEXT
  MessageBox MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel ${EXIT_FAILED}
  Quit
!macroend

; The folder that /D= asks for, or "" when it is not given. NSIS itself takes
; /D= only unquoted, drops a folder it finds unusable or spelt with forward
; slashes, and then installs into the default one: Setup reads the process's
; command line itself ($CMDLINE no longer holds /D=), so that it installs
; into the folder asked for or into none. Forms: ... /D=C:\X Y (the rest of
; the line), ... "/D=C:\X Y", ... /D="C:\X Y".
Function FolderOption
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  System::Call 'kernel32::GetCommandLineW() t .r0'
  StrLen $1 $0
  StrCpy $2 1
  StrCpy $4 ""
  ${DoWhile} $2 < $1
    StrCpy $3 $0 3 $2
    ${If} $3 S== "/D="
      IntOp $3 $2 - 1
      StrCpy $3 $0 1 $3
      ${If} $3 == " "
        IntOp $2 $2 + 3
        StrCpy $4 $0 "" $2
        ; Spaces after the last word are the caller's, not the folder's.
        ${Do}
          StrCpy $3 $4 1 -1
          ${IfThen} $3 != " " ${|} ${Break} ${|}
          StrCpy $4 $4 -1
        ${Loop}
        StrCpy $3 $4 1
        ${If} $3 == '"'
          StrCpy $4 $4 "" 1
          StrCpy $3 $4 1 -1
          ${IfThen} $3 == '"' ${|} StrCpy $4 $4 -1 ${|}
        ${EndIf}
        ${Break}
      ${ElseIf} $3 == '"'
        IntOp $2 $2 + 3
        StrCpy $4 $0 "" $2
        ; Up to the closing quote.
        StrCpy $2 0
        StrLen $1 $4
        ${DoWhile} $2 < $1
          StrCpy $3 $4 1 $2
          ${IfThen} $3 == '"' ${|} ${Break} ${|}
          IntOp $2 $2 + 1
        ${Loop}
        StrCpy $4 $4 $2
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; A folder as Windows spells it: backslashes, ".." resolved, no closing
; backslash (but "C:\"). "" when it is not a whole path with its drive or
; server.
Function NormalFolder
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $1 ""
  StrLen $2 $0
  StrCpy $3 0
  ${DoWhile} $3 < $2
    StrCpy $4 $0 1 $3
    ${IfThen} $4 == "/" ${|} StrCpy $4 "\" ${|}
    StrCpy $1 "$1$4"
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $2 $1 2 1
  StrCpy $3 $1 2
  ${If} $2 != ":\"
  ${AndIf} $3 != "\\"
    StrCpy $0 ""
  ${Else}
    System::Call 'kernel32::GetFullPathNameW(w r1, i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r2'
    ${If} $2 == 0
      StrCpy $0 ""
    ${EndIf}
    ${Do}
      StrLen $2 $0
      StrCpy $3 $0 1 -1
      ${If} $3 != "\"
      ${OrIf} $2 <= 3
        ${Break}
      ${EndIf}
      StrCpy $0 $0 -1
    ${Loop}
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; An install counts when its Apps & Features entry names a folder that still
; holds it.
Function FindInstalledCopy
  ReadRegStr $Installed HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $InstalledVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $Installed != ""
    ${IfNot} ${FileExists} "$Installed\${SERVER}"
    ${AndIfNot} ${FileExists} "$Installed\Uninstall.exe"
      StrCpy $Installed ""
    ${EndIf}
  ${EndIf}
FunctionEnd

; An upgrade goes into the installed copy's folder: a second copy elsewhere
; would share its classes and bindings, and either uninstaller would take
; them from the other.
Function ChooseFolder
  Push $0
  Call FolderOption
  Pop $0
  ${If} $0 != ""
    Push $0
    Call NormalFolder
    Pop $1
    ${If} $1 == ""
      !insertmacro Refuse "Cannot install into $0: give the whole path of a folder, such as /D=C:\Program Files\Fenwix."
    ${EndIf}
    StrCpy $INSTDIR $1
  ${EndIf}
  ${If} $Installed != ""
    ${If} $0 != ""
    ${AndIf} $INSTDIR != $Installed
      !insertmacro Refuse "${PRODUCT} is installed in $Installed, and Setup upgrades it there. To install it into $INSTDIR, uninstall it first."
    ${EndIf}
    StrCpy $INSTDIR $Installed
  ${EndIf}
  Pop $0
FunctionEnd

; An older Setup does not replace a newer install unless asked to.
Function RefuseDowngrade
  ${If} $Installed == ""
  ${OrIf} $InstalledVersion == ""
    Return
  ${EndIf}
  ${VersionCompare} "${VERSION}" "$InstalledVersion" $0
  ${If} $0 != 2
    Return
  ${EndIf}
  System::Call 'kernel32::GetCommandLineW() t .r0'
  ClearErrors
  ${GetOptions} $0 "/ALLOWDOWNGRADE" $1
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "${PRODUCT} $InstalledVersion is installed, newer than this Setup's ${VERSION}.$\r$\n$\r$\nReplace it with the older ${VERSION}? (Silent Setup: pass /ALLOWDOWNGRADE.)" /SD IDNO IDYES replace
  SetErrorLevel ${EXIT_FAILED}
  Quit
replace:
FunctionEnd

Function SkipDirectoryOnUpgrade
  ${IfThen} $Installed != "" ${|} Abort ${|}
FunctionEnd

Function .onInit
  SetRegView 64
  !insertmacro RequireAdministrator
  Call FindInstalledCopy
  Call ChooseFolder
  Call RefuseDowngrade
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
    !insertmacro PaneRemoveFiles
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

; Puts the new DLL, written beside it as .new, in place. A running Explorer
; keeps the installed one loaded, and Windows does not let a loaded file be
; overwritten or deleted, but renamed: the old one moves aside (and goes at
; the next restart), so the name always holds a whole DLL and new processes
; load the new one.
Function InstallServer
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

; A removal left for the next restart acts on a name, whatever holds it
; then: an earlier uninstall's pending delete of the DLL or of the folder
; would take this install away at the restart. Those entries are taken out
; of the list; other programs' stay. The list holds pairs of names (source,
; then target, empty for a delete), the sources as "\??\C:\...".
!define HKEY_LOCAL_MACHINE -2147483646  ; 0x80000002, sign-extended as Windows defines it
!define KEY_QUERY_SET_64 0x0103         ; KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY
!define REG_MULTI_SZ 7
Function CancelPendingRemovals
  System::Call 'advapi32::RegOpenKeyExW(p ${HKEY_LOCAL_MACHINE}, w "${SESSION_MANAGER}", i 0, i ${KEY_QUERY_SET_64}, *p .r0) i .r9'
  ${IfThen} $9 != 0 ${|} Return ${|}
  System::Call 'advapi32::RegQueryValueExW(p r0, w "PendingFileRenameOperations", p 0, *i .r1, p 0, *i .r2) i .r9'
  ${If} $9 != 0
  ${OrIf} $1 != ${REG_MULTI_SZ}
    System::Call 'advapi32::RegCloseKey(p r0)'
    Return
  ${EndIf}
  IntOp $8 $2 + 8  ; room for the terminators a value may lack
  System::Alloc $8
  Pop $3
  System::Alloc $8
  Pop $4
  System::Call 'advapi32::RegQueryValueExW(p r0, w "PendingFileRenameOperations", p 0, *i .r1, p r3, *i r2 .r2) i .r9'
  ${If} $9 == 0
    IntPtrOp $7 $3 + $2  ; the end of the data
    StrCpy $5 $3         ; the next pair to read
    StrCpy $6 $4         ; where the next kept pair goes
    StrCpy $R2 0         ; pairs taken out
    ${DoWhile} $5 L< $7
      System::Call 'kernel32::lstrlenW(p r5) i .R0'
      ${IfThen} $R0 == 0 ${|} ${Break} ${|}
      IntOp $R1 $R0 + 1
      IntOp $R1 $R1 * 2
      IntPtrOp $R1 $5 + $R1  ; the target
      System::Call 'kernel32::lstrlenW(p R1) i .R3'
      IntOp $R3 $R3 + 1
      IntOp $R3 $R3 * 2
      IntPtrOp $R3 $R1 + $R3  ; the pair after
      System::Call 'kernel32::lstrcmpiW(p r5, w "\??\$INSTDIR\${SERVER}") i .R4'
      System::Call 'kernel32::lstrcmpiW(p r5, w "\??\$INSTDIR") i .R5'
      System::Call 'kernel32::lstrcmpiW(p r5, w "$INSTDIR\${SERVER}") i .R6'
      System::Call 'kernel32::lstrcmpiW(p r5, w "$INSTDIR") i .R7'
      ${If} $R4 == 0
      ${OrIf} $R5 == 0
      ${OrIf} $R6 == 0
      ${OrIf} $R7 == 0
        IntOp $R2 $R2 + 1
      ${Else}
        IntPtrOp $R8 $R3 - $5
        System::Call 'kernel32::RtlMoveMemory(p r6, p r5, p R8)'
        IntPtrOp $6 $6 + $R8
      ${EndIf}
      StrCpy $5 $R3
    ${Loop}
    ${If} $R2 != 0
      System::Call 'kernel32::RtlZeroMemory(p r6, p 2)'
      IntPtrOp $8 $6 - $4
      ${If} $8 == 0
        System::Call 'advapi32::RegDeleteValueW(p r0, w "PendingFileRenameOperations")'
      ${Else}
        IntOp $8 $8 + 2
        System::Call 'advapi32::RegSetValueExW(p r0, w "PendingFileRenameOperations", i 0, i ${REG_MULTI_SZ}, p r4, i r8) i .r9'
      ${EndIf}
    ${EndIf}
  ${EndIf}
  System::Free $3
  System::Free $4
  System::Call 'advapi32::RegCloseKey(p r0)'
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
  ; Written here rather than in InstallServer so that the Directory page
  ; counts it in the space required.
  File "/oname=$INSTDIR\${SERVER}.new" "${DLL}"
  ${If} ${Errors}
    !insertmacro Fail "Cannot write $INSTDIR\${SERVER}."
  ${EndIf}
  Call InstallServer
  Call CancelPendingRemovals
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
  !insertmacro PaneInstall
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

; Removes the DLL. One that Explorer still holds cannot be deleted, and a
; delete left for the next restart acts on a name: a later install would
; have its new DLL under this one then. So it moves aside first, to a name of
; its own, and that name goes at the restart.
Function un.RemoveServer
  Delete "$INSTDIR\${SERVER}"
  ${IfNot} ${FileExists} "$INSTDIR\${SERVER}"
    Return
  ${EndIf}
  GetTempFileName $1 "$INSTDIR"
  Delete $1
  ClearErrors
  Rename "$INSTDIR\${SERVER}" $1
  ${If} ${Errors}
    ; Not even a rename: only the name is left to schedule. A later Setup
    ; takes such an entry back (CancelPendingRemovals).
    Delete /REBOOTOK "$INSTDIR\${SERVER}"
  ${Else}
    Delete /REBOOTOK $1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro ViewerUninstall
  ; A copy left in another folder (by an older Setup) is not the one the
  ; registry names: it takes only its own files and leaves the installed
  ; copy's classes, bindings and entry alone.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == $INSTDIR
    ; The bindings go first, so Explorer never asks for a class that is gone.
    !insertmacro PaneUninstall
    !insertmacro ForEachDesignExtension UnbindExtension
    ; Setup may have made it; other programs make it again when they need it.
    DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations"
    !insertmacro WithdrawApproval
    ${If} ${FileExists} "$INSTDIR\${SERVER}"
      UnRegDLL "$INSTDIR\${SERVER}"
    ${EndIf}
    ; What the DLL could not take away itself (it is missing, or failed).
    !insertmacro RemoveClassIfOurs "${CONTEXT_MENU_CLSID}"
    !insertmacro RemoveClassIfOurs "${THUMBNAIL_CLSID}"
    !insertmacro RemoveClassIfOurs "${INFO_TIP_CLSID}"
    !insertmacro PaneRemoveClasses
    ; The type library's identifier is the DLL's alone.
    DeleteRegKey HKLM "${CLASSES}\TypeLib\${TYPE_LIBRARY_ID}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}

  Call un.RemoveServer
  Delete "$INSTDIR\${SERVER}.new"
  ${If} $ViewerKeepSettings != 1
    Delete "$INSTDIR\FENWIX.INI"
  ${EndIf}
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  !insertmacro PaneRemoveFiles
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: the folder may hold another program's files.
  RMDir /REBOOTOK "$INSTDIR"

  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd
