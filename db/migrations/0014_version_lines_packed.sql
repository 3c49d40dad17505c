-- A version's lines are kept in its row, packed: a JSON array with an array per line (`pos`, then
-- the columns the lines' table had, exact numbers as texts), compressed as COMPRESS() does, so
-- that UNCOMPRESS(`line_data`) reads it on the server as well. One value instead of a row per line
-- costs the server a millisecond for a 1 000-line document instead of ten.
ALTER TABLE `orv_file_snapshots` ADD COLUMN IF NOT EXISTS `line_data` LONGBLOB NULL;

-- The versions written before are packed by the server. The lines' table is made again (empty)
-- when a run that dropped it is repeated, so that every statement below still runs.
CREATE TABLE IF NOT EXISTS `orv_file_snapshot_lines` (
  `file_rec_no` INT NOT NULL,
  `pos` INT NOT NULL,
  `system_no` INT NULL,
  `orderby` INT NULL,
  `article` VARCHAR(200) NULL,
  `name` VARCHAR(1000) NULL,
  `developer` VARCHAR(200) NULL,
  `comment` VARCHAR(1000) NULL,
  `kinddesc` VARCHAR(100) NULL,
  `modules` DECIMAL(4,1) NULL,
  `count` INT NULL,
  `price` DECIMAL(15,2) NULL,
  `valuta` VARCHAR(3) NULL,
  `buydiscount` DECIMAL(9,2) NULL,
  `salediscount` DECIMAL(9,2) NULL,
  `price2` DECIMAL(22,2) NULL,
  `finalprice` DECIMAL(22,2) NULL,
  `total` DECIMAL(22,2) NULL,
  PRIMARY KEY (`file_rec_no`, `pos`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- JSON_ARRAYAGG stops at this length (1 GB, the most the server allows, as for its packet); a
-- long offer must not be cut.
SET SESSION group_concat_max_len = 1073741824;

UPDATE `orv_file_snapshots` `s` SET `line_data` = (
  SELECT COMPRESS(JSON_ARRAYAGG(JSON_ARRAY(`l`.`pos`, `l`.`system_no`, `l`.`orderby`, `l`.`article`, `l`.`name`,
      `l`.`developer`, `l`.`comment`, `l`.`kinddesc`, CAST(`l`.`modules` AS CHAR), CAST(`l`.`count` AS CHAR),
      CAST(`l`.`price` AS CHAR), `l`.`valuta`, CAST(`l`.`buydiscount` AS CHAR), CAST(`l`.`salediscount` AS CHAR),
      CAST(`l`.`price2` AS CHAR), CAST(`l`.`finalprice` AS CHAR), CAST(`l`.`total` AS CHAR)) ORDER BY `l`.`pos`))
  FROM `orv_file_snapshot_lines` `l` WHERE `l`.`file_rec_no` = `s`.`file_rec_no`)
WHERE `s`.`line_data` IS NULL;

-- The rows go only when every version holds all of its lines (a value the server could not make,
-- longer than its packet, would be empty): otherwise the step fails and keeps them.
SET @solvera_lines_step = IF(EXISTS(
    SELECT 1 FROM `orv_file_snapshots` `s`
    JOIN (SELECT `file_rec_no`, COUNT(*) AS `n` FROM `orv_file_snapshot_lines` GROUP BY `file_rec_no`) `l`
      ON `l`.`file_rec_no` = `s`.`file_rec_no`
    WHERE `l`.`n` <> IFNULL(JSON_LENGTH(UNCOMPRESS(`s`.`line_data`)), 0)),
  'SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ''Строки версий документов не перенесены: версия длиннее пакета сервера (max_allowed_packet)''',
  'DROP TABLE `orv_file_snapshot_lines`');
EXECUTE IMMEDIATE @solvera_lines_step;
SET @solvera_lines_step = NULL;
SET SESSION group_concat_max_len = DEFAULT;
