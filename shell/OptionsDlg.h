#pragma once

#include "FixedDialog.h"

#include <QDialog>
#include <memory>

namespace Ui { class TFormOptions; }

// The options dialog: edits five of the six settings. Shown modally by the
// main window's Options command; it never touches the registry.
class TFormOptions : public PlacedDialog
{
    Q_OBJECT
public:
    explicit TFormOptions(QWidget *parent = nullptr);
    ~TFormOptions() override;

    // Copies the settings into the controls.
    void OptionsToControls();
    // Copies the controls back into the settings.
    void ControlsToOptions();

    // Help: the dialog's topic, and the group boxes' pop-up texts.
    // Ok: closes the dialog when the back-up extension is complete.
    void Button1Click();
    void ButtonHelpClick();
    void GroupBox4ContextPopup();
    void GroupBox2ContextPopup();
    void GroupBox3ContextPopup();

protected:
    bool event(QEvent *event) override;

private:
    // The dialog's controls, built when the window is first polished (before it
    // shows) or anything needs them, so that creating the dialog while the
    // program starts costs next to nothing (measured with the About box's:
    // see AboutDlg.h).
    Ui::TFormOptions *ui();

    std::unique_ptr<Ui::TFormOptions> m_ui;
    QString m_storedExtension;  // as OptionsToControls found it
};

extern TFormOptions *FormOptions;
