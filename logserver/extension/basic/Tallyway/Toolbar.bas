REM The toolbar's macros: each button of "Zarnith ZC4100 Tallyway" runs one of them. They drive
REM the logging server (Cellfeed.Application) in its call order: SetApp, FindDevice and GetIDN,
REM the logging options, AddChart, StartTimer, PauseTimer/Stop_Pause, StopTimer. Every text shown
REM goes through GetIdText, so it follows the language chosen in the About box.
Option Explicit

Global oServer As Object
Global bPaused As Boolean
Global bHandedOver As Boolean

Const BAR_NAME = "Zarnith ZC4100 Tallyway"
Const EXTENSION_ID = "com.zarnith.tallyway"

REM The server, made once. It is handed Calc the first time a button is pressed in a spreadsheet;
REM in Writer it serves the texts, the settings and the device search without it.
Function Server() As Object
	If IsNull(oServer) Then
		oServer = createUnoService("Cellfeed.Application")
		Dim n As Long, sLang As String
		n = oServer.GetLanguageCount()
		sLang = oServer.LoadSetting("AddInLanguage", "0")
		If IsNumeric(sLang) Then
			If CLng(sLang) >= 0 And CLng(sLang) <= n Then oServer.SetLanguage(CLng(sLang))
		End If
	End If
	If Not bHandedOver And ThisComponent.supportsService("com.sun.star.sheet.SpreadsheetDocument") Then
		oServer.SetApp = ThisComponent
		bHandedOver = True
	End If
	Server = oServer
End Function

Function T(sKey As String) As String
	T = Server().GetIdText(sKey)
End Function

REM A whole number from the settings, or the default when the stored text is none.
Function NumSetting(sKey As String, nDefault As Long) As Long
	Dim sValue As String
	sValue = Server().LoadSetting(sKey, CStr(nDefault))
	NumSetting = nDefault
	If IsNumeric(sValue) Then
		If Abs(CDbl(sValue)) < 2147483647 Then NumSetting = CLng(sValue)
	End If
End Function

Function NewDialog(sTitle As String, nWidth As Integer, nHeight As Integer) As Object
	Dim model As Object
	model = createUnoService("com.sun.star.awt.UnoControlDialogModel")
	model.Width = nWidth : model.Height = nHeight : model.Title = sTitle
	NewDialog = model
End Function

Sub AddButton(model As Object, sName As String, sLabel As String, x As Integer, y As Integer, nType As Integer)
	Dim b As Object
	b = model.createInstance("com.sun.star.awt.UnoControlButtonModel")
	b.PositionX = x : b.PositionY = y : b.Width = 50 : b.Height = 16
	b.Label = sLabel : b.PushButtonType = nType
	If nType = 1 Then b.DefaultButton = True
	model.insertByName(sName, b)
End Sub

Sub AddLabel(model As Object, sName As String, sText As String, x As Integer, y As Integer, w As Integer)
	Dim label As Object
	label = model.createInstance("com.sun.star.awt.UnoControlFixedTextModel")
	label.PositionX = x : label.PositionY = y : label.Width = w : label.Height = 12
	label.Label = sText
	model.insertByName(sName, label)
End Sub

Function ShowDialog(model As Object) As Object
	Dim dlg As Object
	dlg = createUnoService("com.sun.star.awt.UnoControlDialog")
	dlg.setModel(model)
	REM A dialog needs its window before it can run; it belongs to the document's window.
	Dim parent As Object, outer, inner
	parent = ThisComponent.CurrentController.Frame.ContainerWindow
	dlg.createPeer(createUnoService("com.sun.star.awt.Toolkit"), parent)
	REM Over the middle of the document's window, where the eye is.
	outer = parent.getPosSize()
	inner = dlg.getPosSize()
	dlg.setPosSize((outer.Width - inner.Width) / 2, (outer.Height - inner.Height) / 2, 0, 0, com.sun.star.awt.PosSize.POS)
	ShowDialog = dlg
End Function

REM About: the add-in's name, the language of its texts, and its help page.
Sub CTRAbout()
	Dim s As Object, model As Object, dlg As Object, list As Object, i As Long, n As Long
	s = Server()
	model = NewDialog(T("About " & BAR_NAME), 220, 96)
	AddLabel(model, "Name", BAR_NAME, 6, 6, 208)
	AddLabel(model, "What", T("Logging of the ZC4100 counter into LibreOffice Calc"), 6, 20, 208)
	AddLabel(model, "LanguageLabel", T("Language"), 6, 42, 60)
	n = s.GetLanguageCount()
	Dim nLast As Long : nLast = n
	If nLast < 0 Then nLast = 0
	Dim names(nLast) As String
	For i = 0 To n
		names(i) = s.GetLanguage(i)
	Next i
	list = model.createInstance("com.sun.star.awt.UnoControlListBoxModel")
	list.PositionX = 70 : list.PositionY = 40 : list.Width = 144 : list.Height = 14
	list.Dropdown = True
	list.StringItemList = names()
	list.SelectedItems = Array(CInt(NumSetting("AddInLanguage", 0)))
	model.insertByName("Language", list)
	AddButton(model, "Help", T("Help"), 108, 72, 0)
	AddButton(model, "OK", T("OK"), 164, 72, 1)
	dlg = ShowDialog(model)
	dlg.getControl("Help").addActionListener(CreateUnoListener("HelpButton_", "com.sun.star.awt.XActionListener"))
	If dlg.execute() = 1 And n >= 0 Then
		i = dlg.getControl("Language").getSelectedItemPos()
		If i >= 0 And i <= n Then
			s.SetLanguage(i)
			s.SaveSetting("AddInLanguage", CStr(i))
		End If
	End If
	dlg.dispose()
End Sub

Sub HelpButton_actionPerformed(oEvent As Object)
	Server().ShowHelp(HelpPage())
End Sub

Sub HelpButton_disposing(oEvent As Object)
End Sub

REM The help page travels in the extension, one per language where there is one.
Function HelpPage() As String
	Dim provider As Object, sDir As String, sLang As String
	provider = GetDefaultContext().getByName("/singletons/com.sun.star.deployment.PackageInformationProvider")
	sDir = provider.getPackageLocation(EXTENSION_ID) & "/help/"
	sLang = Server().LoadSetting("AddInLanguage", "0")
	HelpPage = ConvertFromURL(sDir & "tallyway.html")
	If sLang <> "0" And FileExists(sDir & "tallyway-" & sLang & ".html") Then
		HelpPage = ConvertFromURL(sDir & "tallyway-" & sLang & ".html")
	End If
End Function

REM Sets a property of one control of the toolbar, as a macro sets it on its command bar.
Sub SetControl(nIndex As Integer, sProperty As String, value)
	Dim arg As New com.sun.star.beans.PropertyValue
	arg.Name = sProperty : arg.Value = value
	createUnoService("com.sun.star.frame.DispatchHelper").executeDispatch(ThisComponent.CurrentController.Frame, "vnd.zarnith.tallyway:" & nIndex, "", 0, Array(arg))
End Sub

REM The device dialog: what FindDevice found, one row each; the chosen row's session becomes the
REM working session and its address is remembered for the next time.
Sub CTRConnect()
	On Error GoTo Failed
	ChooseDevice()
	Exit Sub
Failed:
	ReportError()
End Sub

REM A counter chosen or the options set: a run may start. The server leaves START disabled after
REM the hand-over and after each run; Connect and Set up are hidden while a run goes on.
Sub ReadyToStart()
	SetControl(7, "Enabled", True)
End Sub

Function ChooseDevice() As Boolean
	Dim s As Object, i As Integer, n As Integer, sLast As String
	ChooseDevice = False
	s = Server()
	s.FindDevice()
	n = s.m_DevCount
	If n = 0 Then
		MsgBox T("No counter found."), 48, BAR_NAME
		Exit Function
	End If
	sLast = s.LoadSetting("Device", "")
	Dim rows(n - 1) As String, sessions(n - 1) As Long, addresses(n - 1) As String
	Dim preselect As Integer : preselect = 0
	For i = 0 To n - 1
		s.GetIDN(i)
		addresses(i) = Trim(s.m_IDNAddr)
		rows(i) = Trim(s.m_IDNbuff) & "  (" & addresses(i) & ")"
		sessions(i) = s.m_IDNSesn
		If addresses(i) = sLast Then preselect = i
	Next i
	Dim model As Object, dlg As Object, list As Object
	model = NewDialog(T("Connect to Device"), 260, 120)
	list = model.createInstance("com.sun.star.awt.UnoControlListBoxModel")
	list.PositionX = 6 : list.PositionY = 6 : list.Width = 248 : list.Height = 86
	list.StringItemList = rows()
	list.SelectedItems = Array(preselect)
	model.insertByName("Devices", list)
	AddButton(model, "OK", T("OK"), 146, 98, 1)
	AddButton(model, "Cancel", T("Cancel"), 204, 98, 2)
	dlg = ShowDialog(model)
	If dlg.execute() = 1 Then
		i = dlg.getControl("Devices").getSelectedItemPos()
		If i >= 0 Then
			s.m_wkSesn = sessions(i)
			s.SaveSetting("Device", addresses(i))
			ChooseDevice = True
			ReadyToStart()
		End If
	End If
	dlg.dispose()
End Function

REM The counter remembered from last time, found again; otherwise the device dialog.
Function HaveDevice() As Boolean
	Dim s As Object, i As Integer, sLast As String
	s = Server()
	HaveDevice = True
	If s.m_wkSesn <> 0 Then Exit Function
	sLast = s.LoadSetting("Device", "")
	If sLast <> "" Then
		s.FindDevice()
		For i = 0 To s.m_DevCount - 1
			s.GetIDN(i)
			If Trim(s.m_IDNAddr) = sLast Then
				s.m_wkSesn = s.m_IDNSesn
				Exit Function
			End If
		Next i
	End If
	HaveDevice = ChooseDevice()
End Function

REM An error the server or Calc raised, shown instead of stopping in the Basic editor.
Sub ReportError()
	MsgBox T("The add-in could not complete this step.") & Chr(10) & Error$, 16, BAR_NAME
End Sub

Sub CTRFiles()
	Dim sIni As String
	sIni = Server().GetINI()
	If sIni <> "" Then MsgBox T("Settings file") & ": " & sIni, 64, BAR_NAME
End Sub

REM The logging options dialog, kept in step with section "Information" of the settings file.
Sub CTRFuncs()
	On Error GoTo Failed
	Dim s As Object, model As Object, dlg As Object, y As Integer, sProblem As String
	s = Server()
	Dim sInterval As String, sPoints As String, sAtTime As String, sStop As String
	Dim nBegin As Integer, nTerm As Integer, nChart As Integer, bInSheet As Boolean
	sInterval = CStr(NumSetting("Interval", 1000))
	sPoints = CStr(NumSetting("ReadPoints", 100))
	sAtTime = s.LoadSetting("AtTime", Format(Now, "YYYY/MM/DD HH:MM:SS"))
	sStop = NumSetting("StopTime_HH", 0) & ":" & NumSetting("StopTime_NN", 0) & ":" & NumSetting("StopTime_SS", 10)
	nBegin = NumSetting("Begin", 1) - 1
	If nBegin < 0 Or nBegin > 2 Then nBegin = 0
	Select Case NumSetting("Terminating", 1)
		Case 1 : nTerm = 0
		Case 2 : nTerm = 1
		Case Else : nTerm = 2
	End Select
	nChart = NumSetting("Add_Chart", 1)
	If nChart < 0 Or nChart > 3 Then nChart = 0
	bInSheet = s.LoadSetting("In_Sheet", "True") <> "False"
	Do
		model = NewDialog(T("Set up Instrument"), 240, 184)
		y = 6
		AddField(model, "Interval", T("Interval (ms)"), sInterval, y)
		AddField(model, "ReadPoints", T("Number of readings"), sPoints, y)
		AddChoice(model, "Begin", T("Logging starts"), Array(T("Immediately"), T("At date and time"), T("On external trigger")), nBegin, y)
		AddField(model, "AtTime", T("Start date and time"), sAtTime, y)
		AddChoice(model, "Terminating", T("Logging stops"), Array(T("After the number of readings"), T("At the stop time"), T("Only on request")), nTerm, y)
		AddField(model, "StopTime", T("Stop time (HH:MM:SS)"), sStop, y)
		AddChoice(model, "Add_Chart", T("Charts"), Array(T("None"), T("Strip chart"), T("Histogram"), T("Strip chart and histogram")), nChart, y)
		Dim box As Object
		box = model.createInstance("com.sun.star.awt.UnoControlCheckBoxModel")
		box.PositionX = 6 : box.PositionY = y : box.Width = 228 : box.Height = 12
		box.Label = T("Charts in the data sheet")
		box.State = IIf(bInSheet, 1, 0)
		model.insertByName("In_Sheet", box)
		AddButton(model, "OK", T("OK"), 128, y + 20, 1)
		AddButton(model, "Cancel", T("Cancel"), 184, y + 20, 2)
		dlg = ShowDialog(model)
		If dlg.execute() <> 1 Then
			dlg.dispose()
			Exit Sub
		End If
		sInterval = Trim(dlg.getControl("Interval").getText())
		sPoints = Trim(dlg.getControl("ReadPoints").getText())
		sAtTime = Trim(dlg.getControl("AtTime").getText())
		sStop = Trim(dlg.getControl("StopTime").getText())
		nBegin = dlg.getControl("Begin").getSelectedItemPos()
		nTerm = dlg.getControl("Terminating").getSelectedItemPos()
		nChart = dlg.getControl("Add_Chart").getSelectedItemPos()
		bInSheet = dlg.getControl("In_Sheet").getState() = 1
		dlg.dispose()
		sProblem = ""
		Dim parts
		parts = Split(sStop, ":")
		If Not WholeNumber(sInterval, 0, 86400000) Then
			sProblem = T("Interval (ms)")
		ElseIf Not WholeNumber(sPoints, 1, 2147483647) Then
			sProblem = T("Number of readings")
		ElseIf nBegin = 1 And Not IsDate(sAtTime) Then
			sProblem = T("Start date and time")
		ElseIf UBound(parts) <> 2 Then
			sProblem = T("Stop time (HH:MM:SS)")
		ElseIf Not (WholeNumber(parts(0), 0, 32767) And WholeNumber(parts(1), 0, 59) And WholeNumber(parts(2), 0, 59)) Then
			sProblem = T("Stop time (HH:MM:SS)")
		End If
		If sProblem = "" Then Exit Do
		MsgBox T("This value is not valid:") & " " & sProblem, 48, BAR_NAME
	Loop
	s.SaveSetting("Interval", sInterval)
	s.SaveSetting("ReadPoints", sPoints)
	s.SaveSetting("Begin", CStr(nBegin + 1))
	If nBegin = 1 Then s.SaveSetting("AtTime", sAtTime)
	s.SaveSetting("Terminating", CStr(IIf(nTerm = 2, 0, nTerm + 1)))
	s.SaveSetting("StopTime_HH", CStr(CLng(parts(0))))
	s.SaveSetting("StopTime_NN", CStr(CLng(parts(1))))
	s.SaveSetting("StopTime_SS", CStr(CLng(parts(2))))
	s.SaveSetting("Add_Chart", CStr(nChart))
	s.SaveSetting("In_Sheet", IIf(bInSheet, "True", "False"))
	ReadyToStart()
	Exit Sub
Failed:
	ReportError()
End Sub

Function WholeNumber(sText, nLow As Long, nHigh As Long) As Boolean
	Dim i As Integer, c As String
	WholeNumber = False
	sText = Trim(sText)
	If sText = "" Or Len(sText) > 10 Then Exit Function
	For i = 1 To Len(sText)
		c = Mid(sText, i, 1)
		If c < "0" Or c > "9" Then Exit Function
	Next i
	WholeNumber = CDbl(sText) >= nLow And CDbl(sText) <= nHigh
End Function

Sub AddField(model As Object, sName As String, sLabel As String, sValue As String, y As Integer)
	Dim field As Object
	AddLabel(model, sName & "Label", sLabel, 6, y + 2, 110)
	field = model.createInstance("com.sun.star.awt.UnoControlEditModel")
	field.PositionX = 120 : field.PositionY = y : field.Width = 114 : field.Height = 14
	field.Text = sValue
	model.insertByName(sName, field)
	y = y + 18
End Sub

Sub AddChoice(model As Object, sName As String, sLabel As String, items, nSelected As Integer, y As Integer)
	Dim list As Object
	AddLabel(model, sName & "Label", sLabel, 6, y + 2, 110)
	list = model.createInstance("com.sun.star.awt.UnoControlListBoxModel")
	list.PositionX = 120 : list.PositionY = y : list.Width = 114 : list.Height = 14
	list.Dropdown = True
	list.StringItemList = items
	list.SelectedItems = Array(nSelected)
	model.insertByName(sName, list)
	y = y + 18
End Sub

REM The sheet that receives the readings: the active sheet of this Calc document.
Function ActiveSheet() As Object
	ActiveSheet = Nothing
	If Not ThisComponent.supportsService("com.sun.star.sheet.SpreadsheetDocument") Then
		MsgBox T("Logging needs a Calc spreadsheet."), 48, BAR_NAME
		Exit Function
	End If
	ActiveSheet = ThisComponent.CurrentController.ActiveSheet
End Function

REM One reading into the sheet: a run of one reading, without charts.
Sub CTRMeas()
	On Error GoTo Failed
	Dim s As Object, sheet As Object
	sheet = ActiveSheet()
	If IsNull(sheet) Then Exit Sub
	If Not HaveDevice() Then Exit Sub
	s = Server()
	s.SetSheet(sheet)
	s.SetNumberOfReading(1)
	s.SetBegin(1)
	s.SetTerimnatingUpon(1)
	s.AddChart(0, s.LoadSetting("In_Sheet", "True") <> "False")
	bPaused = False
	s.StartTimer(0, 0)
	Exit Sub
Failed:
	ReportError()
End Sub

Sub CTRChart()
	On Error GoTo Failed
	Dim s As Object, sheet As Object
	sheet = ActiveSheet()
	If IsNull(sheet) Then Exit Sub
	s = Server()
	s.SetSheet(sheet)
	s.AddChart(CInt(NumSetting("Add_Chart", 1)), s.LoadSetting("In_Sheet", "True") <> "False")
	Exit Sub
Failed:
	ReportError()
End Sub

REM START begins a run, or resumes a paused one (PAUSE is disabled while paused).
Sub CTRTimerStart()
	On Error GoTo Failed
	If bPaused Then
		bPaused = False
		Server().Stop_Pause()
		Exit Sub
	End If
	Dim s As Object, sheet As Object, interval As Long
	sheet = ActiveSheet()
	If IsNull(sheet) Then Exit Sub
	If Not HaveDevice() Then Exit Sub
	s = Server()
	interval = NumSetting("Interval", 1000)
	s.SetSheet(sheet)
	s.SetWorkbooksName(ThisComponent.Title)
	s.SetNumberOfReading(NumSetting("ReadPoints", 100))
	s.SetBegin(NumSetting("Begin", 1))
	If NumSetting("Begin", 1) = 2 Then s.SetAtTime(s.LoadSetting("AtTime", ""))
	s.SetTerimnatingUpon(NumSetting("Terminating", 1))
	REM The stop time is counted in intervals; at interval 0 it has no meaning.
	If interval > 0 Then
		s.SetStopTime(CStr(NumSetting("StopTime_HH", 0)), CStr(NumSetting("StopTime_NN", 0)), CStr(NumSetting("StopTime_SS", 10)), interval)
	End If
	s.AddChart(CInt(NumSetting("Add_Chart", 0)), s.LoadSetting("In_Sheet", "True") <> "False")
	bPaused = False
	s.StartTimer(interval, 0)
	Exit Sub
Failed:
	ReportError()
End Sub

Sub CTRTimerPause()
	On Error GoTo Failed
	Server().PauseTimer()
	bPaused = True
	Exit Sub
Failed:
	ReportError()
End Sub

Sub CTRTimerStop()
	On Error GoTo Failed
	bPaused = False
	Server().StopTimer()
	Exit Sub
Failed:
	ReportError()
End Sub

REM Used by the tests: creates the server the way the buttons do and returns it.
Function CreateServer() As Object
	CreateServer = createUnoService("Cellfeed.Application")
End Function
