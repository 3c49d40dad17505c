#pragma once

#include "frmuniversal.h"

#include <QDate>
#include <QStringList>

// A small sales history whose figures are worked out by hand in the tests: three groups of
// customers, two managers (one named by login on one project), projects over seven months with
// their stages and totals, lines in three currencies, and documents and attachments.
// The overview looks at 01.01.2026–30.06.2026 and the twelve months up to June 2026.
inline bool loadOverviewFixture(TfrmUniversal &db)
{
    const QStringList statements{
        QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`) VALUES (1,0,'Москва'),(2,1,'ЛПУ'),(3,0,'Регионы')"),
        QStringLiteral("INSERT INTO `orv_customers` (`parent`,`name`) VALUES (2,'ГКБ №1'),(1,'Клиника Альфа'),(3,'Вита')"),
        QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`,`usergroup`,`active`) VALUES "
                       "('ivanov','Иванов Игорь','Менеджер',1),('petrova','Петрова Светлана','Менеджер',1)"),
        QStringLiteral(
            "INSERT INTO `orv_projects` (`rec_no`,`name`,`datestart`,`dateupdate`,`owner_customer`,`owner_manager`,`state`,`cost`,"
            "`cursUSD`,`cursEUR`) VALUES "
            "(1,'1-ИИ','2026-01-10','2026-03-01','ГКБ №1','Иванов Игорь','В работе',100000.50,90,100),"
            "(2,'2-ИИ','2026-01-20','2026-01-20','Клиника Альфа','ivanov','Сработало',250000.00,90,100),"
            "(3,'3-ПС','2026-02-05','2026-02-05','ГКБ №1','Петрова Светлана','Сработало',40000.25,NULL,NULL),"
            "(4,'4-ПС','2026-03-15','2026-05-01','Вита','Петрова Светлана','Отправлено',70000.00,90,100),"
            "(5,'5-ПС','2025-12-31','2025-12-31','Вита','Петрова Светлана','В работе',999.99,90,100),"
            "(6,'6-ПС','2026-04-01','2026-04-01','Вита','Петрова Светлана',NULL,NULL,90,100),"
            "(7,'7-ИИ','2026-06-01','2026-06-01','Клиника Альфа','Иванов Игорь','В работе',30000.00,90,100)"),
        // 1: 100 USD × 90 less 10 % × 2 = 16 200; 50 RUB, no discount, no count = 50.
        // 2: 200 EUR × 100 = 20 000; 1 000.10 less 5.5 % × 3 = 2 835.2835.
        // 3: no rates, its USD line has no ruble value; 25 "rub" without an article = 25.
        // 5: outside the period.
        QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`article`,`name`,`price`,`valuta`,`salediscount`,"
                       "`count`) VALUES "
                       "(1,1,'A-1','Монитор',100.00,'USD',10,2),(1,2,'','Кабель',50.00,'RUB',NULL,NULL),"
                       "(2,1,'A-1','Монитор',200.00,'EUR',0,1),(2,2,'B-2','Дефибриллятор',1000.10,'RUB',5.5,3),"
                       "(3,1,'A-1','Монитор',10.00,'USD',NULL,1),(3,2,NULL,'Кабель',25.00,'rub',NULL,1),"
                       "(5,1,'A-1','Монитор',1000.00,'RUB',NULL,1)"),
        // Documents have a number; the attachment of project 3 has none; project 99 is deleted.
        QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`update`,`num`,`numint`) VALUES "
                       "(1,'a.pdf','2026-02-10 10:00:00','1/0226',1),(1,'b.pdf','2026-02-20 09:00:00','2/0226',2),"
                       "(4,'c.pdf','2026-05-01 15:00:00','3/0526',3),(3,'d.pdf','2026-03-01 12:00:00',NULL,NULL),"
                       "(2,'e.pdf','2026-01-20 11:00:00','4/0126',4),(99,'f.pdf','2026-03-05 08:00:00','5/0326',5),"
                       "(5,'g.pdf','2025-06-30 08:00:00','6/0625',6)"),
    };
    for (const QString &sql : statements)
        if (db.execute(sql) < 0)
            return false;
    return true;
}
