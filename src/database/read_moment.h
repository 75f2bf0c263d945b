#pragma once

#include "db_error.h"
#include "db_helper.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// One moment for all the reads of a report: a server otherwise lets a save land between them.
// Begun on construction, ended (nothing was written) when it goes out of scope.
class ReadMoment {
public:
    explicit ReadMoment(const QSqlDatabase &db)
        : m_db(db)
    {
        if (!m_db.transaction())
            throw DbError(m_db.lastError());
        const QString moment = DBHelper::engine()->readMoment();
        if (moment.isEmpty())
            return;
        QSqlQuery q(m_db);
        if (!q.exec(moment)) {
            const DbError error(q.lastError());
            m_db.rollback();
            throw error;
        }
    }
    ~ReadMoment()
    {
        if (!m_db.commit())
            m_db.rollback();
    }
    ReadMoment(const ReadMoment &) = delete;
    ReadMoment &operator=(const ReadMoment &) = delete;

private:
    QSqlDatabase m_db;
};
