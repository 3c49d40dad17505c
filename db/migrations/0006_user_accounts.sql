-- The database account each user logs in with; one user per account. The users' accounts are
-- filled in when the server's roles are set up.
ALTER TABLE `orv_users` ADD COLUMN IF NOT EXISTS `account` VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL AFTER `username`;
ALTER TABLE `orv_users` ADD UNIQUE KEY IF NOT EXISTS `ux_users_account` (`account`);
