/*
 * A tip-of-the-day component that keeps its settings and tip list, and shows them through a
 * TTipsForm. Execute fills the list from the registry or an INI file when asked, picks a starting
 * tip, and then moves past the position stored in the registry value "CurrentTip". It runs the
 * form modally, then keeps the check box state and writes back the index of the tip shown last.
 * Picture draws the light bulb over the panel colour.
 */
#include "KELTDlg.h"

#include "Application.h"
#include "FixedDialog.h"
#include "Files.h"
#include "IniFile.h"
#include "Raster.h"
#include "Registry.h"
#include "Resources.h"
#include "TipFrm.h"

#include <QScreen>
#include <QTime>

namespace {
const QString kCurrentTip = QStringLiteral("CurrentTip");

void place(TTipsForm &form, TKELShowPos position)
{
    form.adjustSize();
    const QWidget *main = Application::MainForm();
    if (position == posFormCenter && main) {
        const QRect outer = main->frameGeometry();
        const QRect own = form.frameGeometry();
        // Centres the form on the main form's frame: a frame at left 100 and 800 wide with a form
        // 300 wide gives x = 100 + 400 − 150 = 350.
        form.move(outer.left() + outer.width() / 2 - own.width() / 2, outer.top() + outer.height() / 2 - own.height() / 2);
        return;
    }
    FixedDialog::CenterOnScreen(&form);
}
}

QPixmap TKELTipDlg::Picture(const QColor &panelColor, qreal devicePixelRatio)
{
    const QImage bulb = Resources::LoadBitmap(QStringLiteral("TIPBMP"));
    if (bulb.isNull())
        return QPixmap();
    QImage picture(bulb.size(), QImage::Format_RGB32);
    picture.fill(panelColor);
    // The bulb's bottom-left pixel is taken as its transparent colour, so the panel colour shows
    // through there.
    Raster::DrawTransparent(picture, QPoint(0, 0), bulb, bulb.pixel(0, bulb.height() - 1));
    // The bulb is pixel art: on a dense screen its pixels are made larger,
    // not blurred, and the picture keeps its size on the screen.
    if (devicePixelRatio > 1) {
        // At a ratio of 2, a 20×20 bulb becomes 40×40 with a ratio of 2, and still takes 20×20 on
        // the screen.
        picture = picture.scaled((QSizeF(picture.size()) * devicePixelRatio).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation);
        picture.setDevicePixelRatio(devicePixelRatio);
    }
    return QPixmap::fromImage(picture);
}

TKELTipDlg::TKELTipDlg() = default;
TKELTipDlg::~TKELTipDlg() = default;

void TKELTipDlg::SetTipValues(const QStringList &tips) { m_tips = tips; }
void TKELTipDlg::SetTitleFont(const QFont &font) { m_titleFont = font; }
void TKELTipDlg::SetTipFont(const QFont &font) { m_tipFont = font; }

bool TKELTipDlg::Execute()
{
    const auto form = std::make_unique<TTipsForm>(Application::MainForm());
    form->SetPanel(PanelColor, Picture(PanelColor, form->devicePixelRatioF()));
    form->setWindowTitle(DlgCaption.isEmpty() ? QStringLiteral("Tip of the day") : DlgCaption);

    if (TipsLocation == locRegistry) {
        // The registry or INI source replaces the list. In locEmbeded mode the list given by
        // SetTipValues is kept.
        m_tips.clear();
        ReadFromRegistry();
    } else if (TipsLocation == locINIFile) {
        m_tips.clear();
        ReadFromINIFile();
    }

    form->SetTitle(TipTitle.isEmpty() ? QStringLiteral("Did you know...") : TipTitle, m_titleFont, m_tipFont);
    form->SetShowAtStartup(ShowAtStartup);
    form->SetTips(m_tips, CRLFSubstitute, RandomTips);
    if (!m_tips.isEmpty()) {
        // In sequential order, -1 lets the NextBtnClick below land on index 0. In random order,
        // NextBtnClick draws again while avoiding this pick.
        form->TipIndex = RandomTips
            ? TTipsForm::RandomPick(m_tips.size(), -2, unsigned(QTime::currentTime().msecsSinceStartOfDay()))
            : -1;
        form->NextBtnClick();
    }

    place(*form, Position);

    {
        Registry registry(RegistryRoot, Registry::Access::Full);
        // A missing or damaged position counts as none: the dialog starts
        // with its own choice rather than failing at every start.
        if (registry.OpenKey(RegistryKey, false)) {
            // Only a DWORD value is used. Any other type leaves the choice made above.
            if (registry.ValueExists(kCurrentTip) && registry.GetDataType(kCurrentTip) == RegDataType::DWord) {
                form->TipIndex = registry.ReadInteger(kCurrentTip);
                // Advancing from the stored index shows the tip after the one shown last: a stored
                // 3 in sequential order shows tip 4.
                if (!form->TipList.isEmpty())
                    form->NextBtnClick();
            }
            registry.CloseKey();
        }
    }

    form->exec();
    ShowAtStartup = form->ShowAtStartup();

    Registry registry(RegistryRoot, Registry::Access::Full);
    // Opened with create set to true, so the key is made if it is missing and the position is kept
    // for next time.
    if (registry.OpenKey(RegistryKey, true)) {
        registry.WriteInteger(kCurrentTip, form->TipIndex);
        registry.CloseKey();
    }
    return ShowAtStartup;
}

bool TKELTipDlg::ReadFromRegistry()
{
    Registry registry(RegistryRoot, Registry::Access::Full);
    if (!registry.KeyExists(RegistryKey))
        return false;
    if (registry.OpenKey(RegistryKey, false)) {
        // Only string values become tips, and they are appended after any tips already in the
        // list.
        for (const QString &name : registry.GetValueNames())
            if (registry.GetDataType(name) == RegDataType::String)
                m_tips << registry.ReadString(name);
        registry.CloseKey();
    }
    return !m_tips.isEmpty();
}

bool TKELTipDlg::ReadFromINIFile()
{
    if (INIFile.isEmpty() || INISection.isEmpty() || !Files::FileExists(INIFile))
        return false;
    const IniFile ini(INIFile);
    for (const QString &name : ini.ReadSection(INISection))
        m_tips << ini.ReadString(INISection, name, QString());
    // True even when the section is empty or missing, unlike ReadFromRegistry.
    return true;
}
