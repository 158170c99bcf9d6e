// The presentation window. Hotspots are flat buttons without caption or
// glyph over the regions of the picture; where two overlap, the one listed
// later lies on top and takes the pointer.
object fMain: TfMain
  Left = 341
  Top = 154
  BorderStyle = bsNone
  Caption = 'Zudodi Cad Apresentacao'
  ClientHeight = 597
  ClientWidth = 797
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 797
    Height = 597
    Align = alClient
    Picture.Data = picture(TJPEGImage, '../resources/background.jpg')
  end
  object bSair: TSpeedButton
    Left = 664
    Top = 520
    Width = 129
    Height = 65
    Cursor = crHandPoint
    Flat = True
    Glyph.Data = bitmap('../resources/exit.bmp')
    OnClick = bSairClick
  end
  object SpeedButton1: TSpeedButton
    Left = 312
    Top = 240
    Width = 161
    Height = 177
    Cursor = crHandPoint
    Flat = True
    OnClick = SpeedButton1Click
  end
  object SpeedButton2: TSpeedButton
    Left = 424
    Top = 120
    Width = 161
    Height = 153
    Cursor = crHandPoint
    Flat = True
    OnClick = SpeedButton2Click
  end
  object SpeedButton3: TSpeedButton
    Left = 608
    Top = 176
    Width = 161
    Height = 169
    Cursor = crHandPoint
    Flat = True
    OnClick = SpeedButton3Click
  end
  object SpeedButton4: TSpeedButton
    Left = 608
    Top = 352
    Width = 177
    Height = 169
    Cursor = crHandPoint
    Flat = True
    OnClick = SpeedButton4Click
  end
  object SpeedButton5: TSpeedButton
    Left = 440
    Top = 384
    Width = 169
    Height = 177
    Cursor = crHandPoint
    Flat = True
    OnClick = SpeedButton5Click
  end
  object SpeedButton6: TSpeedButton
    Left = 512
    Top = 280
    Width = 121
    Height = 81
    Cursor = crHandPoint
    Flat = True
    OnClick = SpeedButton6Click
  end
  object SpeedButton7: TSpeedButton
    Left = 656
    Top = 16
    Width = 137
    Height = 97
    Cursor = crHandPoint
    Flat = True
    OnClick = SpeedButton7Click
  end
  object Label1: TLabel
    Left = 648
    Top = 120
    Width = 143
    Height = 19
    Cursor = crHandPoint
    Caption = 'sac@zudodi.com.br'
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -16
    Font.Name = 'Times New Roman'
    Font.Style = []
    ParentFont = False
    Transparent = True
    OnClick = Label1Click
  end
end
