#pragma once

#include "FixedDialog.h"

#include <QDialog>
#include <memory>

namespace Ui { class TProjectDefinitionDlg; }

// What the first showing of the main window does; set by the welcome dialog.
enum TStartupRequest { srNone, srNewProject, srOpenProject, srOpenLastProject };

// The welcome dialog: asks at start-up whether to open a project, open the
// last one saved or start a new one. Read by the caller after it has closed.
class TProjectDefinitionDlg : public PlacedDialog
{
    Q_OBJECT
public:
    explicit TProjectDefinitionDlg(QWidget *parent = nullptr);
    ~TProjectDefinitionDlg() override;

    void FormActivate();

    // The request that the chosen answer makes, whether or not OK was pressed.
    TStartupRequest Request() const;
    // "Don't ask me this again" is ticked.
    bool DontAskAgain() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::TProjectDefinitionDlg> ui;
};

// Shows the dialog when the settings ask for it, applies its check box and
// records the start-up request that its choice makes.
void RunWelcomeStep(TProjectDefinitionDlg &dialog);
