-- The outgoing number of a stored document, as text and as its running number. Databases of the
-- first program lack them.
ALTER TABLE `orv_files` ADD COLUMN IF NOT EXISTS `num` VARCHAR(40) NULL AFTER `fileinfo`;
ALTER TABLE `orv_files` ADD COLUMN IF NOT EXISTS `numint` INT(11) NULL AFTER `num`;
ALTER TABLE `orv_files` ADD INDEX IF NOT EXISTS `ix_files_numint` (`numint`);
