#pragma once

class QWidget;

// Installs the message-box, file-dialog, desktop and wait-cursor backends of the program.
void installGuiServices(QWidget *dialogParent = nullptr);
