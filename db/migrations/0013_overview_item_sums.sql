-- The overview's items chart adds up a year of lines at their projects' rates; this table keeps
-- those sums per catalogue article and month of the project's start, so that whole months are
-- read from it and only the lines of the period's partial months are added up.
-- `sum100` is the sum of price × rate × (100 − discount) × count: exact (the columns' scales add
-- up to 8), divided by 100 when read. A start date with a zero day or month is kept under
-- itself rather than its month, so that it falls into a period as the date itself compares.
-- The table comes before its triggers: a trigger writing into a missing table would stop every
-- change of a line.
CREATE TABLE IF NOT EXISTS `orv_item_month_sums` (
  `month` DATE NOT NULL,
  `article` VARCHAR(200) NOT NULL,
  `lines` BIGINT NOT NULL,
  `sum100` DECIMAL(65,8) NOT NULL,
  PRIMARY KEY (`month`, `article`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A line adds its share, an update moves it only when what the share depends on changed, and a
-- project's change of rates or start date takes its lines out at the old values and in at the
-- new. The lines have no foreign key to their project: a deleted project's lines are taken out
-- by the project's trigger when they are still there, by their own otherwise.
CREATE TRIGGER IF NOT EXISTS `orv_projecthardware_sums_insert` AFTER INSERT ON `orv_projecthardware` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, `p`.`datestart` - INTERVAL (DAYOFMONTH(`p`.`datestart`) - 1) DAY, `p`.`datestart`) AS `m`, NEW.`article` AS `a`, 1 AS `n`,
    IFNULL(IFNULL(NEW.`price`,0) * CASE WHEN NEW.`valuta`='USD' THEN `p`.`cursUSD` WHEN NEW.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END
    * (100 - IFNULL(NEW.`salediscount`,0)) * IFNULL(NEW.`count`,1),0) AS `s`
  FROM `orv_projects` `p` WHERE `p`.`rec_no`=NEW.`project_no` AND `p`.`datestart` IS NOT NULL AND NEW.`article`<>''
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER IF NOT EXISTS `orv_projecthardware_sums_update` AFTER UPDATE ON `orv_projecthardware` FOR EACH ROW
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

CREATE TRIGGER IF NOT EXISTS `orv_projecthardware_sums_delete` AFTER DELETE ON `orv_projecthardware` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, `p`.`datestart` - INTERVAL (DAYOFMONTH(`p`.`datestart`) - 1) DAY, `p`.`datestart`) AS `m`, OLD.`article` AS `a`, -1 AS `n`,
    -IFNULL(IFNULL(OLD.`price`,0) * CASE WHEN OLD.`valuta`='USD' THEN `p`.`cursUSD` WHEN OLD.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END
    * (100 - IFNULL(OLD.`salediscount`,0)) * IFNULL(OLD.`count`,1),0) AS `s`
  FROM `orv_projects` `p` WHERE `p`.`rec_no`=OLD.`project_no` AND `p`.`datestart` IS NOT NULL AND OLD.`article`<>''
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER IF NOT EXISTS `orv_projects_sums_insert` AFTER INSERT ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(NEW.`datestart`) > 0 AND MONTH(NEW.`datestart`) > 0, NEW.`datestart` - INTERVAL (DAYOFMONTH(NEW.`datestart`) - 1) DAY, NEW.`datestart`) AS `m`, `h`.`article` AS `a`, COUNT(*) AS `n`,
    IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN NEW.`cursUSD` WHEN `h`.`valuta`='EUR' THEN NEW.`cursEUR` ELSE 1 END
    * (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0) AS `s`
  FROM `orv_projecthardware` `h` WHERE `h`.`project_no`=NEW.`rec_no` AND `h`.`article`<>'' AND NEW.`datestart` IS NOT NULL
  GROUP BY `h`.`article`
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

CREATE TRIGGER IF NOT EXISTS `orv_projects_sums_update` AFTER UPDATE ON `orv_projects` FOR EACH ROW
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

CREATE TRIGGER IF NOT EXISTS `orv_projects_sums_delete` AFTER DELETE ON `orv_projects` FOR EACH ROW
  INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(OLD.`datestart`) > 0 AND MONTH(OLD.`datestart`) > 0, OLD.`datestart` - INTERVAL (DAYOFMONTH(OLD.`datestart`) - 1) DAY, OLD.`datestart`) AS `m`, `h`.`article` AS `a`, -COUNT(*) AS `n`,
    -IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN OLD.`cursUSD` WHEN `h`.`valuta`='EUR' THEN OLD.`cursEUR` ELSE 1 END
    * (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0) AS `s`
  FROM `orv_projecthardware` `h` WHERE `h`.`project_no`=OLD.`rec_no` AND `h`.`article`<>'' AND OLD.`datestart` IS NOT NULL
  GROUP BY `h`.`article`
  ON DUPLICATE KEY UPDATE `lines`=`orv_item_month_sums`.`lines`+VALUES(`lines`),
    `sum100`=`orv_item_month_sums`.`sum100`+VALUES(`sum100`);

-- Filled after the triggers exist, overwriting: a line written meanwhile is counted once, and
-- the step can run again.
INSERT INTO `orv_item_month_sums` (`month`,`article`,`lines`,`sum100`)
  SELECT IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, `p`.`datestart` - INTERVAL (DAYOFMONTH(`p`.`datestart`) - 1) DAY, `p`.`datestart`) AS `m`,
    `h`.`article` AS `a`, COUNT(*) AS `n`,
    IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN `p`.`cursUSD` WHEN `h`.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END
    * (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0) AS `s`
  FROM `orv_projects` `p` JOIN `orv_projecthardware` `h` ON `h`.`project_no`=`p`.`rec_no`
  WHERE `p`.`datestart` IS NOT NULL AND `h`.`article`<>''
  GROUP BY `m`, `h`.`article`
  ON DUPLICATE KEY UPDATE `lines`=VALUES(`lines`), `sum100`=VALUES(`sum100`);
