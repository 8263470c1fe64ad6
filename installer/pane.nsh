; The preview pane and the Details columns: FENWIXCH.dll's preview handler
; and property handler bound to the design extensions, and the schema of the
; design's properties. Included by fenwix.nsi, which calls
;   PaneInstall        once the DLL is registered, before the other bindings
;   PaneUninstall      before the other bindings go (the installed copy only)
;   PaneRemoveClasses  where the classes are removed when the DLL cannot
;   PaneRemoveFiles    where the installed files go (also when a new install
;                      takes back what it put down)
; Every value here is written only where it is free (or already ours) and
; removed only where it is still ours: another program's keeps its place
; (fenwix.nsi's WriteOwnedDefault and RemoveOwnedDefault for default values).

!define PREVIEW_HANDLER_CLSID "{CAA5D902-59DF-4EE8-B539-046223F849F0}"
!define PROPERTY_HANDLER_CLSID "{A2079DAF-CBE0-4976-AC93-A6E2D2D72C9C}"
; The shell's preview handler slot under an extension's ShellEx key.
!define PREVIEW_HANDLER_SLOT "{8895b1c6-b41f-4c1c-a562-0d564250836f}"
!define PREVIEW_HANDLERS_KEY "Software\Microsoft\Windows\CurrentVersion\PreviewHandlers"
!define PROPERTY_SYSTEM_KEY "Software\Microsoft\Windows\CurrentVersion\PropertySystem"
!define PROPERTY_HANDLERS_KEY "${PROPERTY_SYSTEM_KEY}\PropertyHandlers"
!define PANE_APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved"
!define PROPERTY_SCHEMA "fenwix.propdesc"

; What Explorer lists of a design: the Details pane and Properties > Details
; (FullDetails), the preview pane's footer (PreviewDetails) and the tooltip
; (InfoTip, shown where no info tip handler answers).
!define DESIGN_PROPERTIES "Fenwix.Design.Format;Fenwix.Design.Width;Fenwix.Design.Height;Fenwix.Design.Stitches;Fenwix.Design.ThreadChanges;Fenwix.Design.Colors"
!define FULL_DETAILS "prop:System.PropGroup.Description;${DESIGN_PROPERTIES};System.Comment;System.PropGroup.FileSystem;System.ItemNameDisplay;System.ItemTypeText;System.ItemFolderPathDisplay;System.Size;System.DateCreated;System.DateModified"
!define PREVIEW_DETAILS "prop:${DESIGN_PROPERTIES};System.Size;System.DateModified"
!define INFO_TIP "prop:System.ItemTypeText;Fenwix.Design.Width;Fenwix.Design.Height;Fenwix.Design.Stitches;Fenwix.Design.Colors;System.Size"

; Sets value NAME of KEY (HKLM) to DATA unless another program's value is
; there. Keeps $0.
!macro PaneTakeValue KEY NAME DATA
  Push $0
  ReadRegStr $0 HKLM "${KEY}" "${NAME}"
  ${If} $0 == ""
  ${OrIf} $0 == "${DATA}"
    WriteRegStr HKLM "${KEY}" "${NAME}" "${DATA}"
  ${EndIf}
  Pop $0
!macroend

; Removes value NAME of KEY when it still holds DATA. Keeps $0.
!macro PaneReleaseValue KEY NAME DATA
  Push $0
  ReadRegStr $0 HKLM "${KEY}" "${NAME}"
  ${If} $0 == "${DATA}"
    DeleteRegValue HKLM "${KEY}" "${NAME}"
  ${EndIf}
  Pop $0
!macroend

!macro PaneBindExtension EXT
  !insertmacro WriteOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${PREVIEW_HANDLER_SLOT}" "${PREVIEW_HANDLER_CLSID}"
  !insertmacro WriteOwnedDefault HKLM "${PROPERTY_HANDLERS_KEY}\.${EXT}" "${PROPERTY_HANDLER_CLSID}"
  !insertmacro PaneTakeValue "${CLASSES}\SystemFileAssociations\.${EXT}" "FullDetails" "${FULL_DETAILS}"
  !insertmacro PaneTakeValue "${CLASSES}\SystemFileAssociations\.${EXT}" "PreviewDetails" "${PREVIEW_DETAILS}"
  !insertmacro PaneTakeValue "${CLASSES}\SystemFileAssociations\.${EXT}" "InfoTip" "${INFO_TIP}"
!macroend

!macro PaneUnbindExtension EXT
  !insertmacro RemoveOwnedDefault HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx\${PREVIEW_HANDLER_SLOT}" "${PREVIEW_HANDLER_CLSID}"
  !insertmacro RemoveOwnedDefault HKLM "${PROPERTY_HANDLERS_KEY}\.${EXT}" "${PROPERTY_HANDLER_CLSID}"
  !insertmacro PaneReleaseValue "${CLASSES}\SystemFileAssociations\.${EXT}" "FullDetails" "${FULL_DETAILS}"
  !insertmacro PaneReleaseValue "${CLASSES}\SystemFileAssociations\.${EXT}" "PreviewDetails" "${PREVIEW_DETAILS}"
  !insertmacro PaneReleaseValue "${CLASSES}\SystemFileAssociations\.${EXT}" "InfoTip" "${INFO_TIP}"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}\ShellEx"
  DeleteRegKey /ifempty HKLM "${CLASSES}\SystemFileAssociations\.${EXT}"
!macroend

!macro PaneInstall
  ClearErrors
  File "/oname=$INSTDIR\${PROPERTY_SCHEMA}" "..\resources\${PROPERTY_SCHEMA}"
  ${If} ${Errors}
    !insertmacro Fail "Cannot write $INSTDIR\${PROPERTY_SCHEMA}."
  ${EndIf}
  ; The property system reads the schema from where it is installed.
  Push $0
  System::Call 'propsys::PSRegisterPropertySchema(w "$INSTDIR\${PROPERTY_SCHEMA}") i .r0'
  ${If} $0 != 0
    !insertmacro Fail "Cannot register the property schema $INSTDIR\${PROPERTY_SCHEMA} (error $0)."
  ${EndIf}
  Pop $0
  !insertmacro ForEachDesignExtension PaneBindExtension
  WriteRegStr HKLM "${PREVIEW_HANDLERS_KEY}" "${PREVIEW_HANDLER_CLSID}" "Fenwix Preview Handler"
  WriteRegStr HKLM "${PANE_APPROVED_KEY}" "${PREVIEW_HANDLER_CLSID}" "Fenwix Preview Handler"
  WriteRegStr HKLM "${PANE_APPROVED_KEY}" "${PROPERTY_HANDLER_CLSID}" "Fenwix Property Handler"
!macroend

!macro PaneUninstall
  !insertmacro ForEachDesignExtension PaneUnbindExtension
  DeleteRegKey /ifempty HKLM "${PROPERTY_HANDLERS_KEY}"
  DeleteRegKey /ifempty HKLM "${PROPERTY_SYSTEM_KEY}"
  ; The system's own list: its key stays, even when ours was its only entry.
  DeleteRegValue HKLM "${PREVIEW_HANDLERS_KEY}" "${PREVIEW_HANDLER_CLSID}"
  DeleteRegValue HKLM "${PANE_APPROVED_KEY}" "${PREVIEW_HANDLER_CLSID}"
  DeleteRegValue HKLM "${PANE_APPROVED_KEY}" "${PROPERTY_HANDLER_CLSID}"
  ${If} ${FileExists} "$INSTDIR\${PROPERTY_SCHEMA}"
    ; Its result does not matter: the file goes either way.
    System::Call 'propsys::PSUnregisterPropertySchema(w "$INSTDIR\${PROPERTY_SCHEMA}")'
  ${EndIf}
!macroend

!macro PaneRemoveClasses
  !insertmacro RemoveClassIfOurs "${PREVIEW_HANDLER_CLSID}"
  !insertmacro RemoveClassIfOurs "${PROPERTY_HANDLER_CLSID}"
!macroend

!macro PaneRemoveFiles
  Delete "$INSTDIR\${PROPERTY_SCHEMA}"
!macroend
