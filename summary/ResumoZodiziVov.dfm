// The summary window: one page control filling the client area, a picture
// centred on each page.
object fResumoZodiziVov: TfResumoZodiziVov
  Width = 813
  Height = 648
  BorderStyle = bsSizeToolWin
  Caption = 'Resumo do Zudodi CAD Têxtil'
  Color = 15394787
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 797
    Height = 612
    Cursor = crHandPoint
    ActivePage = TabSheet1
    Align = alClient
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -19
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    Style = tsButtons
    TabOrder = 0
    object TabSheet1: TTabSheet
      Caption = 'Introdução'
      object Image1: TImage
        Left = 0
        Top = 0
        Width = 789
        Height = 570
        Align = alClient
        Center = True
        Picture.Data = picture(TJPEGImage, '../resources/resumo1.jpg')
      end
    end
    object TabSheet2: TTabSheet
      Caption = 'Finalidade'
      object Image2: TImage
        Left = 0
        Top = 0
        Width = 789
        Height = 570
        Align = alClient
        Center = True
        Picture.Data = picture(TJPEGImage, '../resources/resumo2.jpg')
      end
    end
  end
end
