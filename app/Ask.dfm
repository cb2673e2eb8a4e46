object Form1: TForm1
  Left = 248
  Top = 200
  BorderStyle = bsDialog
  Caption = 'Form1'
  ClientWidth = 233
  ClientHeight = 93
  Constraints.MinWidth = 241
  Constraints.MaxWidth = 241
  Constraints.MinHeight = 120
  Constraints.MaxHeight = 120
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 10
    Width = 127
    Height = 13
    Caption = 'Чувствительность мыши'
  end
  object Label2: TLabel
    Left = 8
    Top = 36
    Width = 101
    Height = 13
    Caption = 'Скорость движения'
  end
  object Edit1: TEdit
    Left = 144
    Top = 8
    Width = 41
    Height = 21
    TabOrder = 0
  end
  object Edit2: TEdit
    Left = 144
    Top = 32
    Width = 41
    Height = 21
    TabOrder = 1
  end
  object BitBtn1: TBitBtn
    Left = 80
    Top = 64
    Width = 75
    Height = 25
    TabOrder = 2
    Kind = bkOK
  end
end
