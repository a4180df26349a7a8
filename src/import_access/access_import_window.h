#pragma once
// AccessImportWindow: chooses the table of an Access database to import. On opening it
// lists the tables, trying once more with a password the user types.

#include "import_excel/import_wizard.h"

namespace vx {

class AccessImportWindow : public ImportWizardWindow {
    Q_OBJECT
public:
    AccessImportWindow(Workspace& ws, const QString& path, QWidget* parent = nullptr);

    // The opening: one button per table, or a message when the database cannot be read
    // or holds no table (the window then stays with its blank template button).
    void list_tables();

protected:
    QStringList read_fields(int number, const QString& name) override;
    QString base_select(const QString& name) const override;

private:
    QString path_;
};

} // namespace vx
