-- The change log of the customer search: every change of a searched column of a customer (1), a
-- contact (2) or a project (3), which the search kept in each program reads before it answers.
-- The log comes first: a trigger writing into a missing table would stop every change of a row.
CREATE TABLE IF NOT EXISTS `orv_customerlog` (
  `seq` BIGINT NOT NULL AUTO_INCREMENT,
  `tbl` TINYINT NOT NULL,
  `rec_no` INT NOT NULL,
  `changed` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`seq`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- An update is logged when a searched column changed as bytes (letter case and trailing blanks
-- change what LIKE finds) or the row it links to.
CREATE TRIGGER IF NOT EXISTS `orv_customers_log_insert` AFTER INSERT ON `orv_customers` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (1, NEW.`rec_no`);

CREATE TRIGGER IF NOT EXISTS `orv_customers_log_update` AFTER UPDATE ON `orv_customers` FOR EACH ROW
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

CREATE TRIGGER IF NOT EXISTS `orv_customers_log_delete` AFTER DELETE ON `orv_customers` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (1, OLD.`rec_no`);

CREATE TRIGGER IF NOT EXISTS `orv_customerdetail_log_insert` AFTER INSERT ON `orv_customerdetail` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (2, NEW.`rec_no`);

CREATE TRIGGER IF NOT EXISTS `orv_customerdetail_log_update` AFTER UPDATE ON `orv_customerdetail` FOR EACH ROW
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

CREATE TRIGGER IF NOT EXISTS `orv_customerdetail_log_delete` AFTER DELETE ON `orv_customerdetail` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (2, OLD.`rec_no`);

CREATE TRIGGER IF NOT EXISTS `orv_projects_log_insert` AFTER INSERT ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (3, NEW.`rec_no`);

CREATE TRIGGER IF NOT EXISTS `orv_projects_log_update` AFTER UPDATE ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`)
  SELECT 3, NEW.`rec_no` FROM DUAL WHERE NOT (OLD.`rec_no` <=> NEW.`rec_no`
    AND CAST(OLD.`name` AS BINARY) <=> CAST(NEW.`name` AS BINARY)
    AND CAST(OLD.`owner_customer` AS BINARY) <=> CAST(NEW.`owner_customer` AS BINARY)
    AND CAST(OLD.`owner_engineer` AS BINARY) <=> CAST(NEW.`owner_engineer` AS BINARY)
    AND CAST(OLD.`owner_manager` AS BINARY) <=> CAST(NEW.`owner_manager` AS BINARY))
  UNION ALL SELECT 3, OLD.`rec_no` FROM DUAL WHERE OLD.`rec_no` <> NEW.`rec_no`;

CREATE TRIGGER IF NOT EXISTS `orv_projects_log_delete` AFTER DELETE ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_customerlog` (`tbl`,`rec_no`) VALUES (3, OLD.`rec_no`);
