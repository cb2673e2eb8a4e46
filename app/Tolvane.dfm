object FormMain: TFormMain
  Left = 258
  Top = 192
  Width = 648
  Height = 507
  Caption = 'Brellow'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  OnCreate = FormCreate
  OnResize = FormResize
  OnPaint = FormPaint
  OnClose = FormClose
  OnDestroy = FormDestroy
  object Timer1: TTimer
    Enabled = False
    OnTimer = Timer1Timer
    Left = 40
    Top = 40
  end
end
