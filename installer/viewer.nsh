; FENWIX.EXE, the design viewer, in Setup: included by fenwix.nsi, whose
; sections call the macros below. Built with /DVIEWER_EXE=path\to\FENWIX.EXE
; (the CMake target "installer" passes it); without it Setup ships the DLL
; alone, as releases before the viewer did.
;
; The folder may already hold another program's FENWIX.EXE: the embroidery
; application the DLL was made to sit beside. The version resource tells
; them apart (InternalName "FenwixViewer" is this project's). Then Setup
; installs the DLL beside it and leaves that program, its settings and its
; registration alone.
;
; The viewer is offered in "Open with" for the 29 design extensions through
; a ProgID of its own and the Applications key; Setup never takes a
; default association.

!define VIEWER "FENWIX.EXE"
!define VIEWER_NAME "Fenwix Viewer"
!define VIEWER_INTERNAL_NAME "FenwixViewer"
!define VIEWER_PROGID "Fenwix.Viewer.Design"
; Where FENWIX.EXE keeps its choices (src/viewer/settings_win32.h).
!define VIEWER_SETTINGS_KEY "Software\Fenwix\Viewer"
!define VIEWER_APPLICATION "${CLASSES}\Applications\${VIEWER}"
!define VIEWER_SHORTCUT "$SMPROGRAMS\${VIEWER_NAME}.lnk"

; 1 when the folder's FENWIX.EXE is another program's.
Var ViewerForeign
; 1 when FENWIX.INI was there before Setup first installed: not Setup's to remove.
Var ViewerKeepSettings

; Pops a path, pushes 1 when it is this project's viewer (by its version
; resource), 0 otherwise (another program, no version resource, no file).
!macro ViewerIsOursFunction PREFIX
Function ${PREFIX}ViewerIsOurs
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $1 0
  System::Call 'version::GetFileVersionInfoSizeW(w r0, p 0) i .r2'
  ${If} $2 > 0
    System::Alloc $2
    Pop $3
    System::Call 'version::GetFileVersionInfoW(w r0, i 0, i r2, p r3) i .r4'
    ${If} $4 <> 0
      System::Call 'version::VerQueryValueW(p r3, w "\StringFileInfo\040904B0\InternalName", *p .r4, *i .r5) i .r2'
      ${If} $2 <> 0
      ${AndIf} $5 > 0
        System::Call '*$4(&w${NSIS_MAX_STRLEN} .r2)'
        ${If} $2 == "${VIEWER_INTERNAL_NAME}"
          StrCpy $1 1
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Free $3
  ${EndIf}
  StrCpy $0 $1
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro ViewerIsOursFunction ""
!insertmacro ViewerIsOursFunction "un."

; Deletes a key only when nothing is left in it: no subkey, no value (NSIS's
; DeleteRegKey /ifempty looks at subkeys only and would take another
; program's values with it).
!macro ViewerDeleteBareKey KEY
  ClearErrors
  EnumRegKey $1 HKLM "${KEY}" 0
  EnumRegValue $2 HKLM "${KEY}" 0
  ReadRegStr $3 HKLM "${KEY}" ""
  ${If} $1 == ""
  ${AndIf} $2 == ""
  ${AndIf} ${Errors}
    DeleteRegKey HKLM "${KEY}"
  ${EndIf}
!macroend

!macro ViewerOfferExtension EXT
  WriteRegStr HKLM "${CLASSES}\.${EXT}\OpenWithProgids" "${VIEWER_PROGID}" ""
  ${If} $4 == 1
    WriteRegStr HKLM "${VIEWER_APPLICATION}\SupportedTypes" ".${EXT}" ""
  ${EndIf}
!macroend

!macro ViewerWithdrawExtension EXT
  DeleteRegValue HKLM "${CLASSES}\.${EXT}\OpenWithProgids" "${VIEWER_PROGID}"
  !insertmacro ViewerDeleteBareKey "${CLASSES}\.${EXT}\OpenWithProgids"
  !insertmacro ViewerDeleteBareKey "${CLASSES}\.${EXT}"
!macroend

!ifdef VIEWER_EXE

; In the Install section, before FENWIX.INI is written: the viewer and its
; "Open with" entries, unless the folder holds another program's FENWIX.EXE.
!macro ViewerInstall
  StrCpy $ViewerKeepSettings 0
  ${If} $NewInstall == 1
  ${AndIf} ${FileExists} "$INSTDIR\FENWIX.INI"
    StrCpy $ViewerKeepSettings 1
  ${ElseIf} $NewInstall == 0
    ReadRegDWORD $ViewerKeepSettings HKLM "${UNINSTALL_KEY}" "KeepSettings"
  ${EndIf}
  StrCpy $ViewerForeign 0
  ${If} ${FileExists} "$INSTDIR\${VIEWER}"
    Push "$INSTDIR\${VIEWER}"
    Call ViewerIsOurs
    Pop $0
    ${If} $0 != 1
      StrCpy $ViewerForeign 1
    ${EndIf}
  ${EndIf}
  ${If} $ViewerForeign == 1
    DetailPrint "$INSTDIR\${VIEWER} is another program's: left as it is."
  ${Else}
    Call ViewerInstallProgram
  ${EndIf}
  ; Reading a key that is not there sets the flag: what follows checks its own steps.
  ClearErrors
!macroend

; Puts the viewer in place as InstallServer does the DLL: a running viewer
; keeps its file, renamed aside, and new starts get the new one.
Function ViewerInstallProgram
  ClearErrors
  File "/oname=$INSTDIR\${VIEWER}.new" "${VIEWER_EXE}"
  ${If} ${Errors}
    Push "Cannot write $INSTDIR\${VIEWER}."
    Call Fail
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${VIEWER}"
    GetTempFileName $1 "$INSTDIR"
    Delete $1
    ClearErrors
    Rename "$INSTDIR\${VIEWER}" $1
    ${If} ${Errors}
      Rename /REBOOTOK "$INSTDIR\${VIEWER}.new" "$INSTDIR\${VIEWER}"
      Goto registered
    ${EndIf}
    Delete /REBOOTOK $1
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\${VIEWER}.new" "$INSTDIR\${VIEWER}"
  ${If} ${Errors}
    Push "Cannot put $INSTDIR\${VIEWER} in place."
    Call Fail
  ${EndIf}
registered:
  CreateShortCut "${VIEWER_SHORTCUT}" "$INSTDIR\${VIEWER}" "" "$INSTDIR\${VIEWER}" 0 SW_SHOWNORMAL "" "${VIEWER_NAME}"
  WriteRegStr HKLM "${CLASSES}\${VIEWER_PROGID}" "" "Embroidery design"
  WriteRegStr HKLM "${CLASSES}\${VIEWER_PROGID}\DefaultIcon" "" "$INSTDIR\${VIEWER},0"
  WriteRegStr HKLM "${CLASSES}\${VIEWER_PROGID}\shell\open" "FriendlyAppName" "${VIEWER_NAME}"
  WriteRegStr HKLM "${CLASSES}\${VIEWER_PROGID}\shell\open\command" "" '"$INSTDIR\${VIEWER}" "%1"'
  ; The Applications key is named after the file, which another FENWIX.EXE
  ; elsewhere may have registered: that one stays.
  StrCpy $4 0
  ReadRegStr $0 HKLM "${VIEWER_APPLICATION}\shell\open\command" ""
  ${If} $0 == ""
  ${OrIf} $0 == '"$INSTDIR\${VIEWER}" "%1"'
    StrCpy $4 1
    WriteRegStr HKLM "${VIEWER_APPLICATION}" "FriendlyAppName" "${VIEWER_NAME}"
    WriteRegStr HKLM "${VIEWER_APPLICATION}\shell\open\command" "" '"$INSTDIR\${VIEWER}" "%1"'
  ${EndIf}
  !insertmacro ForEachDesignExtension ViewerOfferExtension
FunctionEnd

; After the uninstall key is written.
!macro ViewerRecord
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "KeepSettings" $ViewerKeepSettings
!macroend

!else

!macro ViewerInstall
  StrCpy $ViewerKeepSettings 0
  StrCpy $ViewerForeign 0
!macroend
!macro ViewerRecord
!macroend

!endif

; Takes back what ViewerInstall added, leaving what another program owns.
; The uninstaller and a failed new install use it alike.
!macro ViewerRemove PREFIX
  ReadRegStr $0 HKLM "${CLASSES}\${VIEWER_PROGID}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\${VIEWER}" "%1"'
    !insertmacro ForEachDesignExtension ViewerWithdrawExtension
    DeleteRegKey HKLM "${CLASSES}\${VIEWER_PROGID}"
    ReadRegStr $0 HKLM "${VIEWER_APPLICATION}\shell\open\command" ""
    ${If} $0 == '"$INSTDIR\${VIEWER}" "%1"'
      DeleteRegKey HKLM "${VIEWER_APPLICATION}"
      !insertmacro ViewerDeleteBareKey "${CLASSES}\Applications"
    ${EndIf}
    Delete "${VIEWER_SHORTCUT}"
  ${EndIf}
  Push "$INSTDIR\${VIEWER}"
  Call ${PREFIX}ViewerIsOurs
  Pop $0
  ${If} $0 == 1
    ClearErrors
    Delete "$INSTDIR\${VIEWER}"
    ${If} ${Errors}
      ; A viewer still open: moved aside under a name of its own, which goes
      ; at the next restart, so a new install's FENWIX.EXE never does.
      GetTempFileName $1 "$INSTDIR"
      Delete $1
      Rename "$INSTDIR\${VIEWER}" $1
      Delete /REBOOTOK $1
    ${EndIf}
  ${EndIf}
  Delete "$INSTDIR\${VIEWER}.new"
!macroend

; In the uninstaller, before the uninstall key goes: whether FENWIX.INI is
; another program's.
!macro ViewerUninstall
  ; The entry speaks for the folder it names only.
  StrCpy $ViewerKeepSettings 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    ReadRegDWORD $ViewerKeepSettings HKLM "${UNINSTALL_KEY}" "KeepSettings"
  ${EndIf}
  !insertmacro ViewerRemove "un."
  ; The viewer's choices, kept per user; this user's only (other profiles
  ; are not loaded while Setup runs).
  DeleteRegKey HKCU "${VIEWER_SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Fenwix"
!macroend
