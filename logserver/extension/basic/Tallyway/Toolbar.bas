REM The toolbar's macros: each button of "Zarnith ZC4100 Tallyway" runs one of them. They drive
REM the logging server (Cellfeed.Application) in its call order: SetApp, FindDevice and GetIDN,
REM the logging options, AddChart, StartTimer, PauseTimer/Stop_Pause, StopTimer.
Option Explicit

Global oServer As Object
Global bPaused As Boolean

Const BAR_NAME = "Zarnith ZC4100 Tallyway"

Function Server() As Object
	If IsNull(oServer) Then
		oServer = createUnoService("Cellfeed.Application")
		oServer.SetApp = ThisComponent
		Dim n As Long
		n = oServer.GetLanguageCount()
		Dim sLang As String
		sLang = oServer.LoadSetting("AddInLanguage", "0")
		If Val(sLang) >= 0 And Val(sLang) <= n Then oServer.SetLanguage(Val(sLang))
	End If
	Server = oServer
End Function

Function T(sKey As String) As String
	T = Server().GetIdText(sKey)
End Function

Sub CTRAbout()
	MsgBox BAR_NAME & Chr(10) & "ZC4100 logging for LibreOffice Calc", 64, "About " & BAR_NAME
End Sub

REM The device dialog: what FindDevice found, one row each; the chosen row's session becomes the
REM working session.
Sub CTRConnect()
	Dim s As Object, i As Integer, n As Integer
	s = Server()
	s.FindDevice()
	n = s.m_DevCount
	If n = 0 Then
		MsgBox T("No counter found."), 48, BAR_NAME
		Exit Sub
	End If
	Dim rows(n - 1) As String, sessions(n - 1) As Long
	For i = 0 To n - 1
		s.GetIDN(i)
		rows(i) = Trim(s.m_IDNbuff) & "  (" & s.m_IDNAddr & ")"
		sessions(i) = s.m_IDNSesn
	Next i
	Dim chosen As Integer
	chosen = ChooseRow(T("Connect to Device"), rows())
	If chosen >= 0 Then
		s.m_wkSesn = sessions(chosen)
		s.SaveSetting("Device", s.m_IDNAddr)
	End If
End Sub

Function ChooseRow(sTitle As String, rows() As String) As Integer
	Dim model As Object, dlg As Object, list As Object, ok As Object, cancel As Object
	model = createUnoService("com.sun.star.awt.UnoControlDialogModel")
	model.Width = 260 : model.Height = 120 : model.Title = sTitle
	list = model.createInstance("com.sun.star.awt.UnoControlListBoxModel")
	list.PositionX = 6 : list.PositionY = 6 : list.Width = 248 : list.Height = 86
	list.StringItemList = rows()
	list.SelectedItems = Array(0)
	model.insertByName("Devices", list)
	ok = model.createInstance("com.sun.star.awt.UnoControlButtonModel")
	ok.PositionX = 146 : ok.PositionY = 98 : ok.Width = 50 : ok.Height = 16
	ok.Label = "OK" : ok.PushButtonType = 1 : ok.DefaultButton = True
	model.insertByName("OK", ok)
	cancel = model.createInstance("com.sun.star.awt.UnoControlButtonModel")
	cancel.PositionX = 204 : cancel.PositionY = 98 : cancel.Width = 50 : cancel.Height = 16
	cancel.Label = "Cancel" : cancel.PushButtonType = 2
	model.insertByName("Cancel", cancel)
	dlg = createUnoService("com.sun.star.awt.UnoControlDialog")
	dlg.setModel(model)
	ChooseRow = -1
	If dlg.execute() = 1 Then ChooseRow = dlg.getControl("Devices").getSelectedItemPos()
	dlg.dispose()
End Function

Sub CTRFiles()
	Dim sIni As String
	sIni = Server().GetINI()
	If sIni <> "" Then MsgBox T("Settings file") & ": " & sIni, 64, BAR_NAME
End Sub

REM The logging options dialog, kept in step with section "Information" of the settings file.
Sub CTRFuncs()
	Dim s As Object, model As Object, dlg As Object
	s = Server()
	model = createUnoService("com.sun.star.awt.UnoControlDialogModel")
	model.Width = 220 : model.Height = 196 : model.Title = T("Set up Instrument")
	Dim y As Integer : y = 6
	AddField(model, "Interval", T("Interval (ms)"), s.LoadSetting("Interval", "1000"), y)
	AddField(model, "ReadPoints", T("Readings"), s.LoadSetting("ReadPoints", "100"), y)
	AddField(model, "Begin", T("Start: 1 now, 2 at time, 3 trigger"), s.LoadSetting("Begin", "1"), y)
	AddField(model, "AtTime", T("Start date and time"), s.LoadSetting("AtTime", Format(Now, "YYYY/MM/DD HH:MM:SS")), y)
	AddField(model, "Terminating", T("Stop: 1 count, 2 stop time, 0 on request"), s.LoadSetting("Terminating", "1"), y)
	AddField(model, "StopTime", T("Stop time HH:MM:SS"), s.LoadSetting("StopTime_HH", "0") & ":" & s.LoadSetting("StopTime_NN", "0") & ":" & s.LoadSetting("StopTime_SS", "10"), y)
	AddField(model, "Add_Chart", T("Charts: 0 none, 1 strip, 2 histogram, 3 both"), s.LoadSetting("Add_Chart", "1"), y)
	AddField(model, "In_Sheet", T("Charts in the sheet (True/False)"), s.LoadSetting("In_Sheet", "True"), y)
	Dim ok As Object
	ok = model.createInstance("com.sun.star.awt.UnoControlButtonModel")
	ok.PositionX = 164 : ok.PositionY = y + 4 : ok.Width = 50 : ok.Height = 16
	ok.Label = "OK" : ok.PushButtonType = 1 : ok.DefaultButton = True
	model.insertByName("OK", ok)
	dlg = createUnoService("com.sun.star.awt.UnoControlDialog")
	dlg.setModel(model)
	If dlg.execute() = 1 Then
		Dim key
		For Each key In Array("Interval", "ReadPoints", "Begin", "AtTime", "Terminating", "Add_Chart", "In_Sheet")
			s.SaveSetting(key, dlg.getControl(key).getText())
		Next key
		Dim parts
		parts = Split(dlg.getControl("StopTime").getText(), ":")
		If UBound(parts) = 2 Then
			s.SaveSetting("StopTime_HH", parts(0))
			s.SaveSetting("StopTime_NN", parts(1))
			s.SaveSetting("StopTime_SS", parts(2))
		End If
	End If
	dlg.dispose()
End Sub

Sub AddField(model As Object, sName As String, sLabel As String, sValue As String, y As Integer)
	Dim label As Object, field As Object
	label = model.createInstance("com.sun.star.awt.UnoControlFixedTextModel")
	label.PositionX = 6 : label.PositionY = y + 2 : label.Width = 140 : label.Height = 12
	label.Label = sLabel
	model.insertByName(sName & "Label", label)
	field = model.createInstance("com.sun.star.awt.UnoControlEditModel")
	field.PositionX = 148 : field.PositionY = y : field.Width = 66 : field.Height = 14
	field.Text = sValue
	model.insertByName(sName, field)
	y = y + 20
End Sub

REM One reading into the sheet: a run of one reading.
Sub CTRMeas()
	Dim s As Object
	s = Server()
	s.SetSheet(ThisComponent.CurrentController.ActiveSheet)
	s.SetNumberOfReading(1)
	s.SetBegin(1)
	s.SetTerimnatingUpon(1)
	s.AddChart(0, True)
	s.StartTimer(0, 0)
End Sub

Sub CTRChart()
	Dim s As Object
	s = Server()
	s.SetSheet(ThisComponent.CurrentController.ActiveSheet)
	s.AddChart(CInt(s.LoadSetting("Add_Chart", "1")), s.LoadSetting("In_Sheet", "True") = "True")
End Sub

Sub CTRTimerStart()
	Dim s As Object, interval As Long
	s = Server()
	interval = CLng(s.LoadSetting("Interval", "1000"))
	s.SetSheet(ThisComponent.CurrentController.ActiveSheet)
	s.SetWorkbooksName(ThisComponent.Title)
	s.SetNumberOfReading(CLng(s.LoadSetting("ReadPoints", "100")))
	s.SetBegin(CLng(s.LoadSetting("Begin", "1")))
	If s.LoadSetting("Begin", "1") = "2" Then s.SetAtTime(s.LoadSetting("AtTime", ""))
	s.SetTerimnatingUpon(CLng(s.LoadSetting("Terminating", "1")))
	s.SetStopTime(s.LoadSetting("StopTime_HH", "0"), s.LoadSetting("StopTime_NN", "0"), s.LoadSetting("StopTime_SS", "10"), interval)
	s.AddChart(CInt(s.LoadSetting("Add_Chart", "0")), s.LoadSetting("In_Sheet", "True") = "True")
	bPaused = False
	s.StartTimer(interval, 0)
End Sub

Sub CTRTimerPause()
	If bPaused Then
		Server().Stop_Pause()
	Else
		Server().PauseTimer()
	End If
	bPaused = Not bPaused
End Sub

Sub CTRTimerStop()
	Server().StopTimer()
End Sub

REM Used by the tests: creates the server the way the buttons do and returns it.
Function CreateServer() As Object
	CreateServer = createUnoService("Cellfeed.Application")
End Function
