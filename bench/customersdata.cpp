/*
 * Fills a database through the given TfrmUniversal's execute with a generated customer base: a
 * two-level customer tree, customers with their legal entities, contact persons and projects. The
 * rows come from the seq_1_to_N tables of MariaDB's sequence engine, and modulo arithmetic spreads
 * them across the tree and the customers. Later statements refer to rows made by earlier ones by
 * number or by name, so they run in list order. The last statement refreshes the tables'
 * statistics, so the planner sees the new sizes.
 */
#include "customersdata.h"

#include "frmuniversal.h"

#include <QStringList>

bool generateCustomerBase(TfrmUniversal &db)
{
    // Tree rows 1–8 are regions under parent 0. Rows 9–40 are groups placed by 1 + (seq - 1) DIV
    // 4, so seq 1–4 go under region 1 and seq 29–32 under region 8. ELT(1 + seq % 4) cycles the
    // group names, so seq 1 gets the second name. Customer seq goes to group 9 + seq % 32: seq 1
    // gets 10 and seq 32 gets 9, which keeps every customer inside groups 9–40. The 10 000 legal
    // entities hang under customers 5, 10, … 50 000. Each of the 150 000 contacts uses parent 1 +
    // seq % 50000, which gives three per customer. A project's owner_customer repeats the customer
    // name formula for customer 1 + seq % 50000, so the name matches an existing customer. Phone
    // digits are reduced modulo 10^7 or 10^9 so that LPAD pads them to a fixed width.
    const QStringList statements{
        // Eight regions with four kinds of customers each, then the trash.
        QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`,`icon_no`) "
                       "SELECT seq, 0, CONCAT('Регион ', seq), seq FROM seq_1_to_8"),
        QStringLiteral(
            "INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`,`icon_no`) "
            "SELECT 8 + seq, 1 + (seq - 1) DIV 4, ELT(1 + seq % 4,'Больницы','Поликлиники','Частные клиники',"
            "'Лаборатории'), seq FROM seq_1_to_32"),
        QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`,`icon_no`) VALUES "
                       "(41,0,'Корзина',1000)"),
        QStringLiteral(
            "INSERT INTO `orv_customers` "
            "(`rec_no`,`parent`,`parentcustomer`,`name`,`name_uri`,`web`,`owner`,`email`,`user_fio`,"
            "`phone_1`,`phone_2`,`address_town`,`address_oblast`,`address_line_1`,`address_line_2`,`kind`,`"
            "comment`,`updateproject`) "
            "SELECT seq, 9 + seq % 32, 0, CONCAT('Клиника ', ELT(1 + seq % "
            "5,'Здоровье','Медика','Альфа','Вита','Семья'), ' №', seq), "
            "CONCAT('ООО \"Медицинский центр ', seq, '\"'), CONCAT('www.clinic', seq, '.ru'), "
            "ELT(1 + seq % 6,'petrova','ivanov','smirnov','kuznetsova','volkov','orlov'), CONCAT('info', "
            "seq, '@clinic.ru'), "
            "CONCAT('Главный врач ', ELT(1 + seq % 4,'Соколов','Морозова','Лебедев','Новикова'), ' ', seq), "
            "CONCAT('+7 812 ', LPAD(seq, 7, '0')), CONCAT('+7 921 ', LPAD(seq * 7 % 10000000, 7, '0')), "
            "ELT(1 + seq % 6,'Санкт-Петербург','Москва','Казань','Новгород','Псков','Вологда'), "
            "'Ленинградская область', "
            "CONCAT('ул. Юридическая, д. ', seq % 200), CONCAT('пр. Медиков, д. ', seq % 300, ', корп. ', "
            "seq % 7), "
            "ELT(1 + seq % 4,'ЛПУ','ЧМЦ','Фирмы','Частные'), "
            "CONCAT('Работаем с ', 2000 + seq % 24, ' года. Поставки расходных материалов и сервис "
            "оборудования.'), "
            "NOW() - INTERVAL seq % 400 DAY FROM seq_1_to_50000"),
        QStringLiteral("INSERT INTO `orv_customers` (`parent`,`parentcustomer`,`name_uri`,`owner`,`inn`) "
                       "SELECT NULL, seq * 5, CONCAT('ГБУЗ \"Учреждение ', seq, '\"'), 'petrova', LPAD(seq, "
                       "10, '7') FROM seq_1_to_10000"),
        QStringLiteral(
            "INSERT INTO `orv_customerdetail` "
            "(`parent`,`name`,`email`,`user_job`,`phone_1`,`phone_2`,`comment`,`owner`) "
            "SELECT 1 + seq % 50000, CONCAT(ELT(1 + seq % "
            "8,'Иванова','Петров','Сидорова','Кузнецов','Смирнова','Волков',"
            "'Орлова','Зайцев'), ' ', ELT(1 + seq % 5,'Анна','Пётр','Мария','Олег','Елена'), ' ', seq), "
            "CONCAT('contact', seq, '@clinic.ru'), ELT(1 + seq % 4,'Главный врач','Заведующий "
            "отделением','Инженер','Закупки'), "
            "CONCAT('+7 812 ', LPAD(seq % 10000000, 7, '0')), CONCAT('+7 9', LPAD(seq * 13 % 1000000000, 9, "
            "'0')), "
            "'Звонить в рабочие часы', 'petrova' FROM seq_1_to_150000"),
        QStringLiteral(
            "INSERT INTO `orv_projects` "
            "(`name`,`pnum`,`owner_customer`,`owner_engineer`,`owner_manager`,`desc`,`state`,`cost`,"
            "`dateupdate`,`datestart`,`cursUSD`,`cursEUR`) "
            "SELECT CONCAT(seq, '-', ELT(1 + seq % 4,'ПА','ИИ','СМ','КО')), seq, "
            "CONCAT('Клиника ', ELT(1 + (1 + seq % 50000) % 5,'Здоровье','Медика','Альфа','Вита','Семья'), ' "
            "№', 1 + seq % 50000), "
            "ELT(1 + seq % 5,'Волков Дмитрий','Орлов Павел','Зайцев Игорь','Белов Артём','Крылов Никита'), "
            "ELT(1 + seq % 4,'Петрова Анна','Иванов Иван','Смирнов Алексей','Кузнецова Ольга'), 'Поставка "
            "оборудования', "
            "'В работе', seq * 10.5, CURDATE() - INTERVAL seq % 700 DAY, CURDATE() - INTERVAL seq % 700 DAY, "
            "90, 100 "
            "FROM seq_1_to_100000"),
        QStringLiteral(
            "ANALYZE TABLE `orv_customers`, `orv_customerdetail`, `orv_projects`, `orv_customertree`")};
    // A negative result from execute counts as failure. The first failing statement stops the run,
    // and the rows inserted before it stay.
    for (const QString &sql : statements)
        if (db.execute(sql) < 0)
            return false;
    return true;
}
