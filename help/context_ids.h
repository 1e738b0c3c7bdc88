/* Context ids of the help topics that the program asks for by number.
   Read by the help project's [MAP] section and by the program itself. */
#define IDH_GENERAL_PAGE 3501
#define IDH_OPTIONS_DIALOG 3510
#define IDH_PROJECT_WINDOW 3513
#define IDH_SIGNING_KEY_DIALOGS 3520
#define IDH_ISSUE_LICENSE 3521
#define IDH_ISSUED_LICENSES 3522
#define IDH_LICENSE_VERDICT 3523
#define IDH_PROJECTS_LIST 3524
