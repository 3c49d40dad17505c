-- Order desk database. Loaded into an empty database by scripts/db.sh and by the tests.
-- Money is DECIMAL(15,2), a project's rates DECIMAL(15,4), currency rates per unit DECIMAL(19,8),
-- percentages DECIMAL(9,2): exact to the kopeck.
-- Values the program only computes for display are DOUBLE.

SET NAMES utf8mb4;

CREATE TABLE `orv_projects` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(200) NULL,
  `pnum` INT(11) NULL,
  `dogovor_no` VARCHAR(50) NULL,
  `datestart` DATE NULL,
  `dateend` DATE NULL,
  `dateprotect` DATE NULL,
  `dateupdate` DATE NULL,
  `owner_customer` VARCHAR(200) NULL,
  `owner_customer_jur` VARCHAR(200) NULL,
  `owner_customer_manager` VARCHAR(200) NULL,
  `owner_customer_director` VARCHAR(200) NULL,
  `owner_engineer` VARCHAR(200) NULL,
  `owner_manager` VARCHAR(200) NULL,
  `options` VARCHAR(10) NULL,
  `info` TEXT NULL,
  `desc` VARCHAR(200) NULL,
  `state` VARCHAR(200) NULL,
  `cost` DECIMAL(15,2) NULL,
  `cursUSD` DECIMAL(15,4) NULL,
  `cursEUR` DECIMAL(15,4) NULL,
  `placement` VARCHAR(200) NULL,
  `payment_how` VARCHAR(255) NULL,
  `delivery_period` VARCHAR(255) NULL,
  `delivery_how` VARCHAR(255) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_projects_name` (`name`),
  KEY `ix_projects_customer` (`owner_customer`),
  KEY `ix_projects_manager` (`owner_manager`, `pnum`),
  KEY `ix_projects_dateupdate` (`dateupdate`),
  KEY `ix_projects_datestart` (`datestart`),
  KEY `ix_projects_state` (`state`),
  KEY `ix_projects_manager_list` (`owner_manager`),
  KEY `ix_projects_manager_date` (`owner_manager`, `dateupdate`),
  KEY `ix_projects_overview` (`datestart`, `state`, `cost`, `cursUSD`, `cursEUR`, `owner_manager`, `owner_customer`, `dateupdate`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_projecthardware` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `project_no` INT(11) NULL,
  `system_no` INT(11) NULL,
  `orderby` INT(11) NULL,
  `name` VARCHAR(1000) NULL,
  `article` VARCHAR(200) NULL,
  `comment` VARCHAR(1000) NULL,
  `developer` VARCHAR(200) NULL,
  `file` VARCHAR(200) NULL,
  `price` DECIMAL(15,2) NULL,
  `valuta` VARCHAR(3) NULL,
  `price_rub` DOUBLE NULL,
  `count` INT(11) NULL,
  `modules` DECIMAL(4,1) NULL,
  `kinddesc` VARCHAR(100) NULL,
  `buydiscount` DECIMAL(9,2) NULL,
  `salediscount` DECIMAL(9,2) NULL,
  `imagepath` VARCHAR(200) NULL,
  `details` TEXT NULL,
  `num` INT(11) NULL,
  `price2` DOUBLE NULL,
  `finalprice` DOUBLE NULL,
  `total` DOUBLE NULL,
  `profit` DOUBLE NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_projecthardware_project` (`project_no`, `orderby`),
  KEY `ix_projecthardware_system` (`system_no`),
  KEY `ix_projecthardware_article` (`article`),
  KEY `ix_projecthardware_sums` (`project_no`, `article`, `valuta`, `price`, `salediscount`, `count`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_customers` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `parent` INT(11) NULL,
  `parentcustomer` INT(11) NULL,
  `name` VARCHAR(100) NULL,
  `name_uri` VARCHAR(200) NULL,
  `web` VARCHAR(100) NULL,
  `inn` VARCHAR(100) NULL,
  `kpp` VARCHAR(100) NULL,
  `bank` TEXT NULL,
  `owner` VARCHAR(100) NULL,
  `email` VARCHAR(100) NULL,
  `user_fio` VARCHAR(200) NULL,
  `user_job` VARCHAR(200) NULL,
  `country_code` VARCHAR(10) NULL,
  `phone_1` VARCHAR(20) NULL,
  `phone_2` VARCHAR(20) NULL,
  `address_index` VARCHAR(20) NULL,
  `address_town` VARCHAR(100) NULL,
  `address_oblast` VARCHAR(100) NULL,
  `address_line_1` VARCHAR(100) NULL,
  `address_line_2` VARCHAR(100) NULL,
  `submissions` VARCHAR(20) NULL,
  `lastlogin` DATE NULL,
  -- As long as the kind names it refers to: a shorter column would refuse a customer's kind.
  `kind` VARCHAR(100) NULL,
  `comment` TEXT NULL,
  `update` DATETIME NULL,
  `updateproject` DATETIME NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_customers_parent` (`parent`),
  KEY `ix_customers_parentcustomer` (`parentcustomer`),
  KEY `ix_customers_name` (`name`),
  KEY `ix_customers_name_uri` (`name_uri`),
  KEY `ix_customers_parent_name` (`parent`, `name`),
  KEY `ix_customers_list_order` (`name`, `rec_no`, `parent`, `parentcustomer`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_customerdetail` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `parent` INT(11) NULL,
  `name` VARCHAR(100) NULL,
  `email` VARCHAR(100) NULL,
  `user_fio` VARCHAR(200) NULL,
  `user_job` VARCHAR(200) NULL,
  `country_code` VARCHAR(10) NULL,
  `phone_1` VARCHAR(20) NULL,
  `phone_2` VARCHAR(20) NULL,
  `address_index` VARCHAR(20) NULL,
  `address_line_1` VARCHAR(100) NULL,
  `address_line_2` VARCHAR(100) NULL,
  `submissions` VARCHAR(20) NULL,
  `lastlogin` DATE NULL,
  `kind` VARCHAR(20) NULL,
  `comment` TEXT NULL,
  `web` VARCHAR(200) NULL,
  `owner` VARCHAR(100) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_customerdetail_parent` (`parent`),
  KEY `ix_customerdetail_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_customertree` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `parent` INT(11) NULL,
  `name` VARCHAR(100) NULL,
  `icon_no` INT(11) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_customertree_parent` (`parent`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_customerkinds` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(100) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_customerkinds_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_users` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `boss_id` INT(11) NULL,
  `username` VARCHAR(100) NULL,
  -- The database account the user logs in with; one user per account.
  `account` VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  `userpass` VARCHAR(20) NULL,
  `active` INT(11) NULL,
  `email` VARCHAR(100) NULL,
  `usergroup` VARCHAR(20) NULL,
  `user_fio` VARCHAR(200) NULL,
  `country_code` VARCHAR(10) NULL,
  `phone_1` VARCHAR(20) NULL,
  `phone_2` VARCHAR(20) NULL,
  `address_index` VARCHAR(20) NULL,
  `address_line_1` VARCHAR(100) NULL,
  `address_line_2` VARCHAR(100) NULL,
  `submissions` VARCHAR(20) NULL,
  `lastlogin` DATE NULL,
  PRIMARY KEY (`rec_no`),
  UNIQUE KEY `ux_users_account` (`account`),
  KEY `ix_users_username` (`username`),
  KEY `ix_users_fio` (`user_fio`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_hardware` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `kind` INT(11) NULL,
  `article` VARCHAR(200) NULL,
  `name` VARCHAR(1000) NULL,
  `comment` VARCHAR(1000) NULL,
  `price` DECIMAL(15,2) NULL,
  `pricebuy` DECIMAL(15,2) NULL,
  `valuta` VARCHAR(3) NULL,
  `file` VARCHAR(200) NULL,
  `developer` VARCHAR(100) NULL,
  `lastupdate` DATE NULL,
  `modules` DECIMAL(4,1) NULL,
  `discount` DECIMAL(9,2) NULL,
  `kinddesc` VARCHAR(100) NULL,
  `imagepath` VARCHAR(200) NULL,
  `thumbpath` VARCHAR(200) NULL,
  `details` TEXT NULL,
  `nds` INT(11) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_hardware_kind` (`kind`),
  KEY `ix_hardware_article` (`article`),
  KEY `ix_hardware_developer` (`developer`),
  KEY `ix_hardware_name` (`name`(100))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Every change of an item's searched columns, in the order written: the catalogue search kept in
-- each program reads what it has not seen before it answers.
CREATE TABLE `orv_hardwarelog` (
  `seq` BIGINT NOT NULL AUTO_INCREMENT,
  `rec_no` INT NOT NULL,
  `changed` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`seq`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TRIGGER `orv_hardware_log_insert` AFTER INSERT ON `orv_hardware` FOR EACH ROW
  INSERT INTO `orv_hardwarelog` (`rec_no`) VALUES (NEW.`rec_no`);

-- Compared as bytes: a change of letter case or of trailing blanks changes what LIKE finds.
CREATE TRIGGER `orv_hardware_log_update` AFTER UPDATE ON `orv_hardware` FOR EACH ROW
  INSERT INTO `orv_hardwarelog` (`rec_no`)
  SELECT NEW.`rec_no` FROM DUAL WHERE NOT (OLD.`rec_no` <=> NEW.`rec_no` AND OLD.`kind` <=> NEW.`kind`
    AND CAST(OLD.`article` AS BINARY) <=> CAST(NEW.`article` AS BINARY)
    AND CAST(OLD.`name` AS BINARY) <=> CAST(NEW.`name` AS BINARY)
    AND CAST(OLD.`comment` AS BINARY) <=> CAST(NEW.`comment` AS BINARY)
    AND CAST(OLD.`developer` AS BINARY) <=> CAST(NEW.`developer` AS BINARY))
  UNION ALL SELECT OLD.`rec_no` FROM DUAL WHERE OLD.`rec_no` <> NEW.`rec_no`;

CREATE TRIGGER `orv_hardware_log_delete` AFTER DELETE ON `orv_hardware` FOR EACH ROW
  INSERT INTO `orv_hardwarelog` (`rec_no`) VALUES (OLD.`rec_no`);

-- Every change of a customer's, a contact's (`tbl` 2) or a project's (3) searched columns, in the
-- order written: the customer search kept in each program reads what it has not seen before it
-- answers.
CREATE TABLE `orv_customerlog` (
  `seq` BIGINT NOT NULL AUTO_INCREMENT,
  `tbl` TINYINT NOT NULL,
  `rec_no` INT NOT NULL,
  `changed` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`seq`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TRIGGER `orv_customers_log_insert` AFTER INSERT ON `orv_customers` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (1, NEW.`rec_no`);

CREATE TRIGGER `orv_customers_log_update` AFTER UPDATE ON `orv_customers` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`)
  SELECT 1, NEW.`rec_no` FROM DUAL WHERE NOT (OLD.`rec_no` <=> NEW.`rec_no` AND OLD.`parentcustomer` <=> NEW.`parentcustomer`
    AND CAST(OLD.`name` AS BINARY) <=> CAST(NEW.`name` AS BINARY)
    AND CAST(OLD.`comment` AS BINARY) <=> CAST(NEW.`comment` AS BINARY)
    AND CAST(OLD.`name_uri` AS BINARY) <=> CAST(NEW.`name_uri` AS BINARY)
    AND CAST(OLD.`user_fio` AS BINARY) <=> CAST(NEW.`user_fio` AS BINARY)
    AND CAST(OLD.`email` AS BINARY) <=> CAST(NEW.`email` AS BINARY)
    AND CAST(OLD.`phone_1` AS BINARY) <=> CAST(NEW.`phone_1` AS BINARY)
    AND CAST(OLD.`phone_2` AS BINARY) <=> CAST(NEW.`phone_2` AS BINARY)
    AND CAST(OLD.`address_line_1` AS BINARY) <=> CAST(NEW.`address_line_1` AS BINARY)
    AND CAST(OLD.`address_line_2` AS BINARY) <=> CAST(NEW.`address_line_2` AS BINARY))
  UNION ALL SELECT 1, OLD.`rec_no` FROM DUAL WHERE OLD.`rec_no` <> NEW.`rec_no`;

CREATE TRIGGER `orv_customers_log_delete` AFTER DELETE ON `orv_customers` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (1, OLD.`rec_no`);

CREATE TRIGGER `orv_customerdetail_log_insert` AFTER INSERT ON `orv_customerdetail` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (2, NEW.`rec_no`);

CREATE TRIGGER `orv_customerdetail_log_update` AFTER UPDATE ON `orv_customerdetail` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`)
  SELECT 2, NEW.`rec_no` FROM DUAL WHERE NOT (OLD.`rec_no` <=> NEW.`rec_no` AND OLD.`parent` <=> NEW.`parent`
    AND CAST(OLD.`name` AS BINARY) <=> CAST(NEW.`name` AS BINARY)
    AND CAST(OLD.`comment` AS BINARY) <=> CAST(NEW.`comment` AS BINARY)
    AND CAST(OLD.`user_fio` AS BINARY) <=> CAST(NEW.`user_fio` AS BINARY)
    AND CAST(OLD.`email` AS BINARY) <=> CAST(NEW.`email` AS BINARY)
    AND CAST(OLD.`phone_1` AS BINARY) <=> CAST(NEW.`phone_1` AS BINARY)
    AND CAST(OLD.`phone_2` AS BINARY) <=> CAST(NEW.`phone_2` AS BINARY)
    AND CAST(OLD.`address_line_1` AS BINARY) <=> CAST(NEW.`address_line_1` AS BINARY)
    AND CAST(OLD.`address_line_2` AS BINARY) <=> CAST(NEW.`address_line_2` AS BINARY))
  UNION ALL SELECT 2, OLD.`rec_no` FROM DUAL WHERE OLD.`rec_no` <> NEW.`rec_no`;

CREATE TRIGGER `orv_customerdetail_log_delete` AFTER DELETE ON `orv_customerdetail` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (2, OLD.`rec_no`);

CREATE TRIGGER `orv_projects_log_insert` AFTER INSERT ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (3, NEW.`rec_no`);

CREATE TRIGGER `orv_projects_log_update` AFTER UPDATE ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`)
  SELECT 3, NEW.`rec_no` FROM DUAL WHERE NOT (OLD.`rec_no` <=> NEW.`rec_no`
    AND CAST(OLD.`name` AS BINARY) <=> CAST(NEW.`name` AS BINARY)
    AND CAST(OLD.`owner_customer` AS BINARY) <=> CAST(NEW.`owner_customer` AS BINARY)
    AND CAST(OLD.`owner_engineer` AS BINARY) <=> CAST(NEW.`owner_engineer` AS BINARY)
    AND CAST(OLD.`owner_manager` AS BINARY) <=> CAST(NEW.`owner_manager` AS BINARY))
  UNION ALL SELECT 3, OLD.`rec_no` FROM DUAL WHERE OLD.`rec_no` <> NEW.`rec_no`;

CREATE TRIGGER `orv_projects_log_delete` AFTER DELETE ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (3, OLD.`rec_no`);

-- The items chart's sums per catalogue article and month of the project's start, kept by the
-- triggers below: `sum100` is the sum of price × rate × (100 − discount) × count, exact, divided
-- by 100 when read; a start date with a zero day or month is kept under itself.
CREATE TABLE `orv_item_month_sums` (
  `month` DATE NOT NULL,
  `article` VARCHAR(200) NOT NULL,
  `lines` BIGINT NOT NULL,
  `sum100` DECIMAL(65,8) NOT NULL,
  PRIMARY KEY (`month`, `article`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A line adds its share; an update moves it when what the share depends on changed; a project's
-- change of rates or start date takes its lines out at the old values and in at the new, and a
-- deleted project's lines (no foreign key) go with it when they are still there.
CREATE TRIGGER `orv_projecthardware_sums_insert` AFTER INSERT ON `orv_projecthardware` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, `p`.`datestart` - INTERVAL (DAYOFMONTH(`p`.`datestart`) - 1) DAY, `p`.`datestart`) AS `m`, NEW.`article` AS `a`, 1 AS `n`,
    IFNULL(IFNULL(NEW.`price`,0) * CASE WHEN NEW.`valuta`='USD' THEN `p`.`cursUSD` WHEN NEW.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END
    * (100 - IFNULL(NEW.`salediscount`,0)) * IFNULL(NEW.`count`,1),0) AS `s`
  FROM `orv_projects` `p` WHERE `p`.`rec_no`=NEW.`project_no` AND `p`.`datestart` IS NOT NULL AND NEW.`article`<>''
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER `orv_projecthardware_sums_update` AFTER UPDATE ON `orv_projecthardware` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT * FROM (SELECT IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, `p`.`datestart` - INTERVAL (DAYOFMONTH(`p`.`datestart`) - 1) DAY, `p`.`datestart`) AS `m`, OLD.`article` AS `a`, -1 AS `n`,
    -IFNULL(IFNULL(OLD.`price`,0) * CASE WHEN OLD.`valuta`='USD' THEN `p`.`cursUSD` WHEN OLD.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END
    * (100 - IFNULL(OLD.`salediscount`,0)) * IFNULL(OLD.`count`,1),0) AS `s`
  FROM `orv_projects` `p` WHERE `p`.`rec_no`=OLD.`project_no` AND `p`.`datestart` IS NOT NULL AND OLD.`article`<>'' AND NOT (OLD.`project_no` <=> NEW.`project_no` AND OLD.`article` <=> NEW.`article` AND OLD.`price` <=> NEW.`price`
    AND OLD.`valuta` <=> NEW.`valuta` AND OLD.`salediscount` <=> NEW.`salediscount` AND OLD.`count` <=> NEW.`count`)
  UNION ALL SELECT IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, `p`.`datestart` - INTERVAL (DAYOFMONTH(`p`.`datestart`) - 1) DAY, `p`.`datestart`) AS `m`, NEW.`article` AS `a`, 1 AS `n`,
    IFNULL(IFNULL(NEW.`price`,0) * CASE WHEN NEW.`valuta`='USD' THEN `p`.`cursUSD` WHEN NEW.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END
    * (100 - IFNULL(NEW.`salediscount`,0)) * IFNULL(NEW.`count`,1),0) AS `s`
  FROM `orv_projects` `p` WHERE `p`.`rec_no`=NEW.`project_no` AND `p`.`datestart` IS NOT NULL AND NEW.`article`<>'' AND NOT (OLD.`project_no` <=> NEW.`project_no` AND OLD.`article` <=> NEW.`article` AND OLD.`price` <=> NEW.`price`
    AND OLD.`valuta` <=> NEW.`valuta` AND OLD.`salediscount` <=> NEW.`salediscount` AND OLD.`count` <=> NEW.`count`)) `x`
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER `orv_projecthardware_sums_delete` AFTER DELETE ON `orv_projecthardware` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, `p`.`datestart` - INTERVAL (DAYOFMONTH(`p`.`datestart`) - 1) DAY, `p`.`datestart`) AS `m`, OLD.`article` AS `a`, -1 AS `n`,
    -IFNULL(IFNULL(OLD.`price`,0) * CASE WHEN OLD.`valuta`='USD' THEN `p`.`cursUSD` WHEN OLD.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END
    * (100 - IFNULL(OLD.`salediscount`,0)) * IFNULL(OLD.`count`,1),0) AS `s`
  FROM `orv_projects` `p` WHERE `p`.`rec_no`=OLD.`project_no` AND `p`.`datestart` IS NOT NULL AND OLD.`article`<>''
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER `orv_projects_sums_insert` AFTER INSERT ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(NEW.`datestart`) > 0 AND MONTH(NEW.`datestart`) > 0, NEW.`datestart` - INTERVAL (DAYOFMONTH(NEW.`datestart`) - 1) DAY, NEW.`datestart`) AS `m`, `h`.`article` AS `a`, COUNT(*) AS `n`,
    IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN NEW.`cursUSD` WHEN `h`.`valuta`='EUR' THEN NEW.`cursEUR` ELSE 1 END
    * (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0) AS `s`
  FROM `orv_projecthardware` `h` WHERE `h`.`project_no`=NEW.`rec_no` AND `h`.`article`<>'' AND NEW.`datestart` IS NOT NULL
  GROUP BY `h`.`article`
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER `orv_projects_sums_update` AFTER UPDATE ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT * FROM (SELECT IF(DAYOFMONTH(OLD.`datestart`) > 0 AND MONTH(OLD.`datestart`) > 0, OLD.`datestart` - INTERVAL (DAYOFMONTH(OLD.`datestart`) - 1) DAY, OLD.`datestart`) AS `m`, `h`.`article` AS `a`, -COUNT(*) AS `n`,
    -IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN OLD.`cursUSD` WHEN `h`.`valuta`='EUR' THEN OLD.`cursEUR` ELSE 1 END
    * (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0) AS `s`
  FROM `orv_projecthardware` `h` WHERE `h`.`project_no`=OLD.`rec_no` AND `h`.`article`<>'' AND OLD.`datestart` IS NOT NULL
    AND NOT (OLD.`rec_no` <=> NEW.`rec_no` AND OLD.`datestart` <=> NEW.`datestart` AND OLD.`cursUSD` <=> NEW.`cursUSD`
    AND OLD.`cursEUR` <=> NEW.`cursEUR`)
  GROUP BY `h`.`article`
  UNION ALL SELECT IF(DAYOFMONTH(NEW.`datestart`) > 0 AND MONTH(NEW.`datestart`) > 0, NEW.`datestart` - INTERVAL (DAYOFMONTH(NEW.`datestart`) - 1) DAY, NEW.`datestart`) AS `m`, `h`.`article` AS `a`, COUNT(*) AS `n`,
    IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN NEW.`cursUSD` WHEN `h`.`valuta`='EUR' THEN NEW.`cursEUR` ELSE 1 END
    * (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0) AS `s`
  FROM `orv_projecthardware` `h` WHERE `h`.`project_no`=NEW.`rec_no` AND `h`.`article`<>'' AND NEW.`datestart` IS NOT NULL
    AND NOT (OLD.`rec_no` <=> NEW.`rec_no` AND OLD.`datestart` <=> NEW.`datestart` AND OLD.`cursUSD` <=> NEW.`cursUSD`
    AND OLD.`cursEUR` <=> NEW.`cursEUR`)
  GROUP BY `h`.`article`) `x`
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER `orv_projects_sums_delete` AFTER DELETE ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(OLD.`datestart`) > 0 AND MONTH(OLD.`datestart`) > 0, OLD.`datestart` - INTERVAL (DAYOFMONTH(OLD.`datestart`) - 1) DAY, OLD.`datestart`) AS `m`, `h`.`article` AS `a`, -COUNT(*) AS `n`,
    -IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN OLD.`cursUSD` WHEN `h`.`valuta`='EUR' THEN OLD.`cursEUR` ELSE 1 END
    * (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0) AS `s`
  FROM `orv_projecthardware` `h` WHERE `h`.`project_no`=OLD.`rec_no` AND `h`.`article`<>'' AND OLD.`datestart` IS NOT NULL
  GROUP BY `h`.`article`
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TABLE `orv_templates` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(100) NULL,
  `parent` INT(11) NULL,
  `unit_sizeimage` INT(11) NULL,
  `unit_sizethumb` INT(11) NULL,
  `template_folders` TEXT NULL,
  `template_units` TEXT NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_templates_parent` (`parent`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_templatesfields` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `parent` INT(11) NULL,
  `kind` VARCHAR(10) NULL,
  `name` VARCHAR(100) NULL,
  `description` VARCHAR(200) NULL,
  `defaultvalue` VARCHAR(100) NULL,
  `defaultvalues` TEXT NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_templatesfields_parent` (`parent`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_attachment` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `parent` INT(11) NULL,
  `kind` VARCHAR(10) NULL,
  `name` VARCHAR(100) NULL,
  `content` TEXT NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_attachment_parent` (`parent`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_valuta` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `valuta_code` VARCHAR(3) NULL,
  `valuta_buy` DECIMAL(19,8) NULL,
  `valuta_sale` DECIMAL(19,8) NULL,
  `valuta_HTML` VARCHAR(100) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_valuta_code` (`valuta_code`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_files` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `project_no` INT NULL,
  `filename` VARCHAR(200) NULL,
  `filepath` VARCHAR(200) NULL,
  `published` VARCHAR(200) NULL,
  `update` DATETIME NULL,
  `fileinfo` VARCHAR(255) NULL,
  `num` VARCHAR(40) NULL,
  `numint` INT(11) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_files_project` (`project_no`),
  KEY `ix_files_numint` (`numint`),
  KEY `ix_files_update` (`update`, `num`, `project_no`),
  KEY `ix_files_project_documents` (`project_no`, `update`, `num`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- What a generated document was made from: its header figures and its lines, kept with the
-- document's row in orv_files and dropped with it. Documents made before have none. The lines are
-- packed in `line_data`: a JSON array with an array per line (`pos`, `system_no`, `orderby`,
-- `article`, `name`, `developer`, `comment`, `kinddesc`, `modules`, `count`, `price`, `valuta`,
-- `buydiscount`, `salediscount` as stored, then `price2`, `finalprice`, `total` as printed; exact
-- numbers as texts), compressed as COMPRESS() does: UNCOMPRESS(`line_data`) reads it.
-- The foreign keys are left unnamed: the server renames such a name with its table, and a restore
-- moves the live tables aside in their database while the restored ones, with the same keys, move
-- in (a key's name is unique in its database).
CREATE TABLE `orv_file_snapshots` (
  `file_rec_no` INT NOT NULL,
  `project_no` INT NOT NULL,
  `made_at` DATETIME NOT NULL,
  `made_by` VARCHAR(100) NULL,
  `valuta` VARCHAR(3) NOT NULL,
  `curs_usd` DECIMAL(15,4) NULL,
  `curs_eur` DECIMAL(15,4) NULL,
  `koef` DECIMAL(15,6) NULL,
  `round_price` TINYINT NOT NULL DEFAULT 0,
  `total_sale` DECIMAL(22,2) NULL,
  `total_purchase` DECIMAL(22,2) NULL,
  `payment_how` VARCHAR(255) NULL,
  `delivery_period` VARCHAR(255) NULL,
  `delivery_how` VARCHAR(255) NULL,
  `customer` VARCHAR(200) NULL,
  `customer_jur` VARCHAR(200) NULL,
  `line_data` LONGBLOB NULL,
  PRIMARY KEY (`file_rec_no`),
  KEY `ix_file_snapshots_project` (`project_no`),
  FOREIGN KEY (`file_rec_no`) REFERENCES `orv_files` (`rec_no`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Names are digests plus the extension as written; ".pdf" and ".PDF" are different files,
-- so the key compares bytes.
CREATE TABLE `files` (
  `name` VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  `file` LONGBLOB NULL,
  PRIMARY KEY (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_docparts` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `project_no` INT NULL,
  `kind` VARCHAR(200) NULL,
  `name` VARCHAR(200) NULL,
  `defaultext` VARCHAR(20) NULL,
  `store` LONGBLOB NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_docparts_name` (`name`),
  KEY `ix_docparts_project` (`project_no`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_logs` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `dt` DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  `table` VARCHAR(100) NULL,
  `table_rec_no` INT(11) NULL,
  `action` VARCHAR(100) NULL,
  `user` VARCHAR(100) NULL,
  `hostname` VARCHAR(100) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_logs_dt` (`dt`),
  KEY `ix_logs_table` (`table`, `table_rec_no`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_companies` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(200) NULL,
  `kind` VARCHAR(200) NULL,
  `inn` VARCHAR(100) NULL,
  `kpp` VARCHAR(100) NULL,
  `bank` TEXT NULL,
  `address_line_1` VARCHAR(200) NULL,
  `address_line_2` VARCHAR(200) NULL,
  `phone_1` VARCHAR(100) NULL,
  `email` VARCHAR(100) NULL,
  `web` VARCHAR(200) NULL,
  `comment` TEXT NULL,
  `owner` VARCHAR(100) NULL,
  PRIMARY KEY (`rec_no`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_wiki` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `parent` INT NULL,
  `name` VARCHAR(200) NULL,
  `rtf` LONGTEXT NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_wiki_parent` (`parent`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_systems` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(200) NULL,
  `construction` VARCHAR(200) NULL,
  `kind` VARCHAR(200) NULL,
  `voltage` VARCHAR(200) NULL,
  `current` VARCHAR(200) NULL,
  `protection` VARCHAR(200) NULL,
  `entries` VARCHAR(200) NULL,
  `voltage_secondary` VARCHAR(200) NULL,
  `strength` VARCHAR(200) NULL,
  `opts` TEXT NULL,
  PRIMARY KEY (`rec_no`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `orv_systemsdetail` (
  `rec_no` INT NOT NULL AUTO_INCREMENT,
  `system_no` INT NULL,
  `name` VARCHAR(1000) NULL,
  `article` VARCHAR(200) NULL,
  `comment` VARCHAR(1000) NULL,
  `developer` VARCHAR(200) NULL,
  `file` VARCHAR(200) NULL,
  `price` DECIMAL(15,2) NULL,
  `valuta` VARCHAR(3) NULL,
  `count` INT NULL,
  `modules` DECIMAL(4,1) NULL,
  `kinddesc` VARCHAR(100) NULL,
  PRIMARY KEY (`rec_no`),
  KEY `ix_systemsdetail_system` (`system_no`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The last number claimed of each running series ("project:<manager>", "outgoing"): one row a
-- series, so that two workstations (or cluster nodes) claiming at once cannot both get it.
CREATE TABLE `orv_numbers` (
  `series` VARCHAR(255) NOT NULL,
  `value` INT NOT NULL,
  PRIMARY KEY (`series`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- The number of the last schema migration (db/migrations) this database has: a new database
-- has them all. The program raises it when it upgrades an older database at login, while its
-- claim (a token and the time) keeps other workstations from upgrading at the same time.
CREATE TABLE `orv_schema` (
  `id` TINYINT NOT NULL,
  `version` INT NOT NULL,
  `claimed_by` VARCHAR(64) NULL,
  `claimed_at` DATETIME NULL,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

INSERT INTO `orv_schema` (`id`, `version`) VALUES (1, 14);
