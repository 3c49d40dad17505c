-- The customer window's look-ups: groups, legal entities, contacts and projects by customer.
ALTER TABLE `orv_customers` ADD INDEX IF NOT EXISTS `ix_customers_parent` (`parent`);
ALTER TABLE `orv_customers` ADD INDEX IF NOT EXISTS `ix_customers_parentcustomer` (`parentcustomer`);
ALTER TABLE `orv_customers` ADD INDEX IF NOT EXISTS `ix_customers_name` (`name`);
ALTER TABLE `orv_customers` ADD INDEX IF NOT EXISTS `ix_customers_name_uri` (`name_uri`);
ALTER TABLE `orv_customerdetail` ADD INDEX IF NOT EXISTS `ix_customerdetail_parent` (`parent`);
ALTER TABLE `orv_customertree` ADD INDEX IF NOT EXISTS `ix_customertree_parent` (`parent`);
ALTER TABLE `orv_projects` ADD INDEX IF NOT EXISTS `ix_projects_customer` (`owner_customer`);
-- A legal name and a kind as long as what they hold: a kind name is up to 100 characters.
ALTER TABLE `orv_customers` MODIFY `name_uri` VARCHAR(200) NULL, MODIFY `kind` VARCHAR(100) NULL;
