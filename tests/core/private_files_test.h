#pragma once

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class PrivateFilesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void refusesLinkAndForeignFolder_data();
    void refusesLinkAndForeignFolder();
    void narrowsOpenFolder();
    void takenNameMovesToNextMillisecond();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_oldRuntime;
};
