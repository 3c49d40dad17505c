#pragma once

#include <QByteArray>
#include <QString>

// Values of the settings dialog and the settings file it writes ("kelvast.ini" or a chosen
// ".orv" file). Values are enciphered byte by byte with the project password (Windows-1251 bytes,
// each value byte plus the next key byte, mod 256); no part of the program reads the file back.
struct SettingsValues
{
    QString ProjectPassword;
    QString Projectname;
    QString ProjectUrl;
    QString ftp_server, ftp_username, ftp_password;
    QString file_server;
    QString ssh_server;
    int ssh_port = 0;
    QString ssh_username, ssh_password;
    QString Server;
    int Port = 0;
    QString Database, Username, Password;
    int ConnectKind = 0;
    // The encrypted link (TlsMode as a number) and its CA file; kept with the logon values.
    int Tls = 0;
    QString TlsCaFile;
    int FoldersView = 0;
    QString TunnelMysql, TunnelUpload, TunnelUsername, TunnelPassword;
    QString Base_image, Base_preview, Base_files;
    QString Language, Codepage, Charset, Valuta;
    bool Unicode = false;
    // Enables "Новый проект" of the project list; nothing sets it.
    bool Project_active = false;
};

// The texts of the dialog's checked boxes, corrected in place by CheckValues.
struct SettingsCheckInput
{
    QString server;
    QString database;
    QString siteUrl;
};

// Strips "http://" and any path from the server (from each of a list), puts "http://" before the
// site address and removes its trailing "/"; false when the database is empty.
bool CheckValues(SettingsCheckInput &input);

// Port boxes that do not hold an integer.
int portFromText(const QString &text, int fallback);

QByteArray toCp1251(const QString &text);
QString fromCp1251(const QByteArray &bytes);
QByteArray encipher(const QByteArray &value, const QByteArray &key);
QByteArray decipher(const QByteArray &value, const QByteArray &key);

// Writes the settings file; nothing happens for an empty name, errors are swallowed.
// Returns whether the file was written.
bool WriteToFile(const SettingsValues &values, const QString &Filename);
