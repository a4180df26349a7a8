#pragma once
// AccessImportWindow: chooses the table of an Access database to import. On opening it
// lists the tables, trying once more with a password the user types.

#include "import_wizard/import_wizard.h"

namespace vx {

class AccessImportWindow : public ImportWizardWindow {
    Q_OBJECT
public:
    AccessImportWindow(Workspace& ws, const QString& path, QWidget* parent = nullptr);

    // The opening: one button per table. False, after a message, when the database cannot
    // be opened even with the password the user types: the wizard is then not shown. A
    // database without tables gets its message and the blank template button.
    bool list_tables();

protected:
    QStringList read_fields(int number, const QString& name) override;
    QString base_select(const QString& name) const override;

private:
    QString path_;
};

} // namespace vx
