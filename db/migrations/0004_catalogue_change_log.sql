-- A set line holds what a project line holds: a long name must not stop the copy into a set.
ALTER TABLE `orv_systemsdetail` MODIFY `name` VARCHAR(1000) NULL, MODIFY `comment` VARCHAR(1000) NULL;

-- The catalogue's change log, which the catalogue search reads before it answers. The log comes
-- first: a trigger writing into a missing table would stop every change of an item.
CREATE TABLE IF NOT EXISTS `orv_hardwarelog` (
  `seq` BIGINT NOT NULL AUTO_INCREMENT,
  `rec_no` INT NOT NULL,
  `changed` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`seq`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TRIGGER IF NOT EXISTS `orv_hardware_log_insert` AFTER INSERT ON `orv_hardware` FOR EACH ROW
  INSERT INTO `orv_hardwarelog` (`rec_no`) VALUES (NEW.`rec_no`);

-- Compared as bytes: a change of letter case or of trailing blanks changes what LIKE finds.
CREATE TRIGGER IF NOT EXISTS `orv_hardware_log_update` AFTER UPDATE ON `orv_hardware` FOR EACH ROW
  INSERT INTO `orv_hardwarelog` (`rec_no`)
  SELECT NEW.`rec_no` FROM DUAL WHERE NOT (OLD.`rec_no` <=> NEW.`rec_no` AND OLD.`kind` <=> NEW.`kind`
    AND CAST(OLD.`article` AS BINARY) <=> CAST(NEW.`article` AS BINARY)
    AND CAST(OLD.`name` AS BINARY) <=> CAST(NEW.`name` AS BINARY)
    AND CAST(OLD.`comment` AS BINARY) <=> CAST(NEW.`comment` AS BINARY)
    AND CAST(OLD.`developer` AS BINARY) <=> CAST(NEW.`developer` AS BINARY))
  UNION ALL SELECT OLD.`rec_no` FROM DUAL WHERE OLD.`rec_no` <> NEW.`rec_no`;

CREATE TRIGGER IF NOT EXISTS `orv_hardware_log_delete` AFTER DELETE ON `orv_hardware` FOR EACH ROW
  INSERT INTO `orv_hardwarelog` (`rec_no`) VALUES (OLD.`rec_no`);
