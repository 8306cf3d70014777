; Focuvia installer: a per-machine install into Program Files, shortcuts, the .VX3
; association, the data folder chosen at install, and an uninstaller that keeps the data.
; Built by scripts/build-windows.sh: makensis -DVERSION=... -DPORTABLE=<folder> -DOUTFILE=... -DICON=...
;
; Silent install: setup.exe /S installs with the local data folder; with
; /SERVER=\\server\share\Data (last, or quoted: "/SERVER=\\srv\date\Date Focuvia") the data
; folder is that network folder, stored as SERVER as the data page stores it.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

Name "Focuvia ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Focuvia"
InstallDirRegKey HKLM "Software\Focuvia" "InstallDir"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Focuvia"

Var DataDialog
Var LocalRadio
Var NetworkRadio
Var NetworkPath
Var ChosenServer

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
Page custom DataPage DataPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Focuvia este instalat.$\r$\n$\r$\nAtentie: Focuvia nu lucreaza alaturi de programul vechi pe aceleasi date. Programul vechi nu vede blocarile acestui program: treceti toate calculatoarele biroului deodata.$\r$\n$\r$\nLa prima pornire Focuvia preia setarile instalarii vechi (folderul de date, folderul salvarilor) si spune ce a preluat."
!define MUI_FINISHPAGE_RUN "$INSTDIR\focuvia.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Romanian"

Function .onInit
  ; Qt 6 needs 64-bit Windows 10 1809 (build 17763) or later.
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Focuvia are nevoie de Windows pe 64 de biti (Windows 10 versiunea 1809 sau mai noua)."
    Abort
  ${EndIf}
  ${IfNot} ${AtLeastWin10}
  ${OrIfNot} ${AtLeastBuild} 17763
    MessageBox MB_ICONSTOP "Focuvia are nevoie de Windows 10 versiunea 1809 sau mai noua (64 de biti). Acest calculator are o versiune mai veche."
    Abort
  ${EndIf}
  SetRegView 64
  ; The network data folder of a silent install (the data page sets it otherwise).
  ${GetParameters} $0
  Call ServerOption
  StrCpy $ChosenServer $1
FunctionEnd

; $1: the folder of "/SERVER=" in the parameters $0, or "". Written /SERVER=<folder> as the
; last option (the rest of the line is the folder, blanks included, as with NSIS's /D=), or
; quoted, "/SERVER=<folder>" or /SERVER="<folder>", anywhere. StrCmp ignores case.
Function ServerOption
  StrCpy $1 ""
  StrLen $3 $0
  StrCpy $4 0
  ${DoWhile} $4 < $3
    StrCpy $2 $0 8 $4
    ${If} $2 == "/SERVER="
      IntOp $4 $4 + 8
      StrCpy $1 $0 "" $4
      ; A quote opening the folder, then the folder up to its closing quote.
      StrCpy $2 $1 1
      ${If} $2 == '"'
        StrCpy $1 $1 "" 1
      ${EndIf}
      StrLen $3 $1
      StrCpy $4 0
      ${DoWhile} $4 < $3
        StrCpy $2 $1 1 $4
        ${If} $2 == '"'
          StrCpy $1 $1 $4
          ${ExitDo}
        ${EndIf}
        IntOp $4 $4 + 1
      ${Loop}
      ; No blanks at its ends.
      ${DoWhile} $1 != ""
        StrCpy $2 $1 1 -1
        ${If} $2 != " "
          ${ExitDo}
        ${EndIf}
        StrCpy $1 $1 -1
      ${Loop}
      ${DoWhile} $1 != ""
        StrCpy $2 $1 1
        ${If} $2 != " "
          ${ExitDo}
        ${EndIf}
        StrCpy $1 $1 "" 1
      ${Loop}
      Return
    ${EndIf}
    IntOp $4 $4 + 1
  ${Loop}
FunctionEnd

; The data folder: the local one (under ProgramData) or a folder on the office's share,
; which is stored as SERVER so that the program starts in network mode.
Function DataPage
  !insertmacro MUI_HEADER_TEXT "Folderul de date" "Unde sunt datele biroului?"
  nsDialogs::Create 1018
  Pop $DataDialog
  ${NSD_CreateRadioButton} 0 0 100% 12u "Pe acest calculator ($COMMONPROGRAMDATA\Focuvia\Data)"
  Pop $LocalRadio
  ${NSD_CreateRadioButton} 0 20u 100% 12u "In retea (de exemplu \\server\date\Focuvia sau F:\Focuvia):"
  Pop $NetworkRadio
  ${NSD_CreateText} 12u 36u 90% 12u ""
  Pop $NetworkPath
  ${If} $ChosenServer == ""
    ${NSD_Check} $LocalRadio
  ${Else}
    ; A folder given with /SERVER= is offered on the page.
    ${NSD_Check} $NetworkRadio
    ${NSD_SetText} $NetworkPath $ChosenServer
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function DataPageLeave
  StrCpy $ChosenServer ""
  ${NSD_GetState} $NetworkRadio $0
  ${If} $0 == ${BST_CHECKED}
    ${NSD_GetText} $NetworkPath $ChosenServer
    ${If} $ChosenServer == ""
      MessageBox MB_ICONEXCLAMATION "Scrieti calea folderului de date din retea."
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Focuvia"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${PORTABLE}\*.*"
  ; Every user of the PC writes the same per-machine files: Users (S-1-5-32-545, any
  ; language of Windows) get Modify on ProgramData\Focuvia.
  CreateDirectory "$COMMONPROGRAMDATA\Focuvia"
  CreateDirectory "$COMMONPROGRAMDATA\Focuvia\Data"
  nsExec::ExecToLog 'icacls "$COMMONPROGRAMDATA\Focuvia" /grant *S-1-5-32-545:(OI)(CI)M /T /C /Q'
  ${If} $ChosenServer != ""
    WriteINIStr "$COMMONPROGRAMDATA\Focuvia\DOD.dII" "95" "SERVER" "$ChosenServer"
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Focuvia"
  CreateShortcut "$SMPROGRAMS\Focuvia\Focuvia.lnk" "$INSTDIR\focuvia.exe" "" "$INSTDIR\focuvia.exe" 0
  CreateShortcut "$SMPROGRAMS\Focuvia\Dezinstalare Focuvia.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\Focuvia.lnk" "$INSTDIR\focuvia.exe" "" "$INSTDIR\focuvia.exe" 0
  ; .VX3: the program's backups.
  WriteRegStr HKLM "Software\Classes\.VX3" "" "Focuvia.Salvare"
  WriteRegStr HKLM "Software\Classes\Focuvia.Salvare" "" "Focuvia: salvare"
  WriteRegStr HKLM "Software\Classes\Focuvia.Salvare\DefaultIcon" "" "$INSTDIR\focuvia.exe,0"
  WriteRegStr HKLM "Software\Classes\Focuvia.Salvare\shell\open\command" "" '"$INSTDIR\focuvia.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  WriteRegStr HKLM "Software\Focuvia" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "Focuvia"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "Focuvia"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\focuvia.exe"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; The uninstaller removes the program and its shortcuts; the data, the settings and the
; backups under ProgramData (and on the share) stay.
Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  RMDir /r "$INSTDIR"
  Delete "$DESKTOP\Focuvia.lnk"
  RMDir /r "$SMPROGRAMS\Focuvia"
  DeleteRegKey HKLM "Software\Classes\Focuvia.Salvare"
  ReadRegStr $0 HKLM "Software\Classes\.VX3" ""
  ${If} $0 == "Focuvia.Salvare"
    DeleteRegKey HKLM "Software\Classes\.VX3"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTKEY}"
  DeleteRegKey HKLM "Software\Focuvia"
SectionEnd
