#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TProjectDefinitionDlg; }

// The welcome dialog: asks at start-up whether to open a project, open the
// last one saved or start a new one. Read by the caller after it has closed.
class TProjectDefinitionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TProjectDefinitionDlg(QWidget *parent = nullptr);
    ~TProjectDefinitionDlg() override;

    void FormActivate();

    std::unique_ptr<Ui::TProjectDefinitionDlg> ui;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// Shows the dialog when the settings ask for it, applies its check box and
// records the start-up request that its choice makes.
void RunWelcomeStep(TProjectDefinitionDlg &dialog);
